// convert's options: --member N, --to FORMAT and --jobs N, taken out of
// the arguments wherever they stand after the command.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tools/endings.h"
#include "tools/host.h"

namespace host {

std::string member_chosen;
std::string format_chosen;
std::string jobs_chosen;

namespace {

// An option of convert's, what it takes in words, and where what it is
// given is kept.
struct Option {
  const char* name;
  const char* takes;
  std::string* chosen;
};
const Option kOptions[] = {
    {"--member", "a member's number", &member_chosen},
    {"--to", "a format's ending", &format_chosen},
    {"--jobs", "a number of jobs", &jobs_chosen},
};
constexpr unsigned long kMostJobs = 4096;

}  // namespace

std::string take_options(std::vector<char*>* arguments) {
  for (auto at = arguments->begin() + 2; at != arguments->end();) {
    const std::string argument = *at;
    const Option* option = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& each) {
      return argument == each.name || argument.rfind(std::string(each.name) + "=", 0) == 0;
    });
    if (option == std::end(kOptions)) {
      ++at;
      continue;
    }
    const std::string name = option->name;
    const bool joined = argument.size() > name.size();
    if (!joined && at + 1 == arguments->end()) return name + " takes " + option->takes + ", but none follows it";
    const std::string value = joined ? argument.substr(name.size() + 1) : std::string(*(at + 1));
    if (!option->chosen->empty())
      return name + " is given twice, as " + *option->chosen + " and " + value + ": give it once";
    if (value.empty()) return name + " takes " + option->takes + ", but is given an empty one";
    *option->chosen = value;
    at = arguments->erase(at, at + (joined ? 1 : 2));
  }
  if (!format_chosen.empty() && conversion::ending_named(format_chosen) == nullptr) {
    return "--to takes a format's ending (" + conversion::endings_named() + "), but " + format_chosen +
           " is none of them";
  }
  const bool digits = jobs_chosen.find_first_not_of("0123456789") == std::string::npos && jobs_chosen.size() <= 4;
  if (!jobs_chosen.empty() && (!digits || std::stoul(jobs_chosen) == 0 || std::stoul(jobs_chosen) > kMostJobs))
    return "--jobs takes a number of jobs from 1 to " + std::to_string(kMostJobs) + ", but " + jobs_chosen +
           " is not one";
  return "";
}

}  // namespace host
