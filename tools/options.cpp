// convert's options: --member N, --to FORMAT and --jobs N, taken out of
// the arguments wherever they stand after the command.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tools/endings.h"
#include "tools/options.h"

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
constexpr unsigned kMostJobs = 4096;

// A number given in digits alone: its value, 0 where the text is none,
// and whether it is more than `most`, which the value then is not.
struct Number {
  size_t number = 0;
  bool past = false;
};
Number number_in(const std::string& text, size_t most) {
  Number given;
  const char* end = text.data() + text.size();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return given;
  const std::from_chars_result read = std::from_chars(text.data(), end, given.number);
  given.past = read.ec == std::errc::result_out_of_range || given.number > most;
  if (given.past) given.number = 0;
  return given;
}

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
  const std::string& member = given[kMember];
  const std::string& format = given[kTo];
  const std::string& jobs = given[kJobs];
  // A member that can be none of any input's is refused before any is read:
  // a number past what a count of members holds is past every input's.
  const Number member_number = number_in(member, SIZE_MAX);
  options->member = member_number.number;
  if (member_number.past) return "--member takes a member's number, from 1, but no input has " + member + " members";
  if (!member.empty() && options->member == 0)
    return "--member takes a member's number, from 1, but " + member + " is not one";
  options->ending = format.empty() ? nullptr : conversion::ending_named(format);
  if (!format.empty() && options->ending == nullptr)
    return "--to takes a format's ending (" + conversion::endings_named() + "), but " + format + " is none of them";
  options->jobs = static_cast<unsigned>(number_in(jobs, kMostJobs).number);
  if (!jobs.empty() && options->jobs == 0)
    return "--jobs takes a number of jobs from 1 to " + std::to_string(kMostJobs) + ", but " + jobs + " is not one";
  return "";
}

}  // namespace host
