// convert's options: --member N, --to FORMAT and --jobs N, taken out of
// the arguments wherever they stand after the command.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tools/endings.h"
#include "tools/host.h"

namespace host {

namespace {

// An option of convert's, and what it takes in words.
struct Option {
  const char* name;
  const char* takes;
};
enum Given { kMember, kTo, kJobs };
const Option kOptions[] = {
    {"--member", "a member's number"},
    {"--to", "a format's ending"},
    {"--jobs", "a number of jobs"},
};
constexpr unsigned long kMostJobs = 4096;

}  // namespace

std::string take_options(std::vector<char*>* arguments, Options* options) {
  // Each option's value as given, in the order of kOptions.
  std::string given[std::size(kOptions)];
  for (auto at = arguments->begin() + 2; at != arguments->end();) {
    const std::string argument = *at;
    const Option* option = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& each) {
      return argument == each.name || argument.rfind(std::string(each.name) + "=", 0) == 0;
    });
    if (option == std::end(kOptions)) {
      ++at;
      continue;
    }
    std::string& chosen = given[option - std::begin(kOptions)];
    const std::string name = option->name;
    const bool joined = argument.size() > name.size();
    if (!joined && at + 1 == arguments->end()) return name + " takes " + option->takes + ", but none follows it";
    const std::string value = joined ? argument.substr(name.size() + 1) : std::string(*(at + 1));
    if (!chosen.empty()) return name + " is given twice, as " + chosen + " and " + value + ": give it once";
    if (value.empty()) return name + " takes " + option->takes + ", but is given an empty one";
    chosen = value;
    at = arguments->erase(at, at + (joined ? 1 : 2));
  }
  const std::string& format = given[kTo];
  const std::string& jobs = given[kJobs];
  options->member = given[kMember];
  options->ending = format.empty() ? nullptr : conversion::ending_named(format);
  if (!format.empty() && options->ending == nullptr)
    return "--to takes a format's ending (" + conversion::endings_named() + "), but " + format + " is none of them";
  const bool digits = jobs.find_first_not_of("0123456789") == std::string::npos && jobs.size() <= 4;
  if (!jobs.empty() && (!digits || std::stoul(jobs) == 0 || std::stoul(jobs) > kMostJobs))
    return "--jobs takes a number of jobs from 1 to " + std::to_string(kMostJobs) + ", but " + jobs + " is not one";
  options->jobs = jobs.empty() ? 0 : static_cast<unsigned>(std::stoul(jobs));
  return "";
}

}  // namespace host
