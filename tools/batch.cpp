#include "tools/batch.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "platform/home.h"
#include "platform/workers.h"
#include "tools/conversion.h"
#include "tools/lines.h"
#include "tools/saving.h"

namespace batch {

namespace {

// The input's name without its ending ("x" of "a/x.gaml"); a name that
// only starts with a dot keeps it.
std::string stem_of(const std::string& input) {
  const std::string name = platform::base_name(input);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string in_folder(const std::string& folder, const std::string& name) {
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// The outputs the input may be saved as: the one the ending names, or,
// where what the input holds decides, a single spectrum's and a group's.
std::vector<std::string> possible_outputs(const Request& request, size_t input) {
  const std::string named = in_folder(request.folder, stem_of(request.inputs[input]));
  if (request.ending != nullptr) return {named + request.ending};
  if (request.one_member) return {named + conversion::kSingleEnding};
  return {named + conversion::kSingleEnding, named + conversion::kGroupEnding};
}

using Identity = std::optional<std::pair<DWORD, uint64_t>>;

// What the batch has done so far, said on a terminal as one line updated
// in place, and at the end as its last line.
class Count {
 public:
  explicit Count(size_t total) : total_(total), on_terminal_(platform::standard_error_is_terminal()) {}

  void converted() {
    ++converted_;
    shown();
  }
  void failed() {
    ++failed_;
    shown();
  }

  // A line of a conversion's, above the count.
  void line(const std::string& text) {
    cleared();
    std::fprintf(stderr, "%s\n", text.c_str());
    shown();
  }

  void last_line(bool stopped) {
    cleared();
    std::string counted = std::to_string(converted_) + " converted, " + std::to_string(failed_) + " failed";
    if (stopped)
      counted = "stopped: " + counted + ", " + std::to_string(total_ - converted_ - failed_) + " not converted";
    lines::say(counted);
  }

  bool any_failed() const { return failed_ > 0; }

 private:
  void shown() {
    if (!on_terminal_) return;
    std::fprintf(stderr, "\rconverting %zu of %zu, %zu failed\x1b[K", converted_ + failed_, total_, failed_);
    std::fflush(stderr);
  }
  void cleared() {
    if (on_terminal_) std::fputs("\r\x1b[K", stderr);
  }

  size_t total_;
  bool on_terminal_;
  size_t converted_ = 0;
  size_t failed_ = 0;
};

}  // namespace

std::string clash(const Request& request) {
  // The first input to be saved under each name the outputs may have.
  std::map<std::string, size_t> first;
  for (size_t input = 0; input < request.inputs.size(); ++input) {
    const std::vector<std::string> outputs = possible_outputs(request, input);
    for (const std::string& output : outputs) {
      const auto [found, added] = first.try_emplace(output, input);
      if (added) continue;
      const std::string named = outputs.size() == 1 ? output : outputs[0] + " or " + outputs[1];
      return request.inputs[found->second] + " and " + request.inputs[input] + " would both be saved as " + named +
             ": convert them into different folders";
    }
  }
  return "";
}

int run(const Request& request, ConvertOne convert) {
  Count count(request.inputs.size());
  // The outputs of the jobs under way as they were before, so that a job
  // whose worker ended after its output took the target's place counts.
  std::map<size_t, std::vector<Identity>> before;
  auto outputs_changed = [&](size_t job) {
    const std::vector<std::string> outputs = possible_outputs(request, job);
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (saving::identity_of(outputs[i]) != before[job][i]) return true;
    }
    return false;
  };
  platform::WorkerJobs jobs;
  jobs.count = request.inputs.size();
  jobs.workers = request.jobs;
  jobs.work = [&](size_t job) {
    const std::vector<std::string> outputs = possible_outputs(request, job);
    return convert(request.inputs[job].c_str(), outputs.front().c_str(),
                   outputs.size() > 1 ? outputs.back().c_str() : nullptr);
  };
  jobs.starting = [&](size_t job) {
    for (const std::string& output : possible_outputs(request, job)) before[job].push_back(saving::identity_of(output));
  };
  jobs.said = [&](size_t, const std::string& line) { count.line(line); };
  jobs.ended = [&](size_t job, const platform::JobEnd& end) {
    if (end.reported) {
      end.status == 0 ? count.converted() : count.failed();
    } else if (outputs_changed(job)) {
      count.converted();
    } else if (!end.stopped) {
      const std::string why = end.error != 0 ? "no process could be started for it: " + std::string(strerror(end.error))
                              : end.signal != 0
                                  ? "its conversion ended by the signal " + platform::signal_name(end.signal)
                                  : "its conversion ended its process before it was done";
      count.line(lines::line("cannot convert " + request.inputs[job] + " into " + request.folder + ": " + why));
      count.failed();
    }
    before.erase(job);
  };
  const platform::RunEnd end = platform::run_in_workers(jobs);
  if (end.failure != 0) {
    count.line(lines::line("the batch could not wait for its conversions, so it stopped them: " +
                           std::string(strerror(end.failure))));
  }
  count.last_line(end.stop != 0 || end.failure != 0);
  if (end.stop != 0) platform::end_by_stop(end.stop);
  return count.any_failed() || end.failure != 0 ? 1 : 0;
}

}  // namespace batch
