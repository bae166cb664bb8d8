#include "tools/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "platform/codepage.h"
#include "platform/home.h"
#include "platform/usertext.h"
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

// Where a note names its file, its output and its name without the
// ending (the title X-Y pairs give it, the comment of VELMARAN subfiles)
// stand as these marks, which no line said holds: one_line writes every
// control as text.
constexpr char kOutput = '\x01';
constexpr char kName = '\x02';

// The text with each `name` in it that `fits` (at its place) as `marker`.
template <typename Fits>
std::string taken_out(const std::string& text, const std::string& name, const std::string& marker, Fits fits) {
  std::string taken;
  size_t at = 0;
  for (size_t found; !name.empty() && (found = text.find(name, at)) != std::string::npos;) {
    if (!fits(found)) {
      taken += text.substr(at, found + 1 - at);
      at = found + 1;
      continue;
    }
    taken += text.substr(at, found - at) + marker;
    at = found + name.size();
  }
  return taken + text.substr(at);
}

std::string put_back(const std::string& text, const std::string& output, const std::string& name) {
  std::string put;
  for (char c : text) put += c == kOutput ? output : c == kName ? name : std::string(1, c);
  return put;
}

// The notes of the files converted, held to the batch's end. A note that
// every file converted got alike, once its file's output and name are
// taken out, is said once with their count; the others stay on their own
// files, in the order of the inputs.
class Notes {
 public:
  explicit Notes(const Request& request) : request_(request) {}

  // The lines of a file converted, less its notes, which are held.
  std::vector<std::string> converted(size_t job, const std::vector<std::string>& lines) {
    const std::string name = shown_name(job);
    std::vector<size_t>& notes = of_file_[job];
    std::vector<std::string> others;
    for (const std::string& line : lines) {
      const std::string output = output_noted(job, line);
      if (output.empty()) {
        others.push_back(line);
        continue;
      }
      const std::string unnamed =
          taken_out(line.substr(prefix_.size()), output, {kOutput}, [](size_t) { return true; });
      // The name in quotes, alone or before a number ("NAME 001").
      const std::string text = taken_out(unnamed, "\"" + name, {'"', kName}, [&](size_t at) {
        const size_t after = at + 1 + name.size();
        return after < unnamed.size() && (unnamed[after] == '"' || unnamed[after] == ' ');
      });
      const auto [found, added] = key_of_.try_emplace(text, texts_.size());
      if (added) texts_.push_back(text);
      notes.push_back(found->second);
    }
    return others;
  }

  // Every note held, in the order it is said.
  std::vector<std::string> said() const {
    std::vector<size_t> alike;
    if (of_file_.size() > 1) {
      for (size_t note : of_file_.begin()->second) {
        const bool everywhere = std::all_of(of_file_.begin(), of_file_.end(), [&](const auto& file) {
          return std::find(file.second.begin(), file.second.end(), note) != file.second.end();
        });
        if (everywhere && std::find(alike.begin(), alike.end(), note) == alike.end()) alike.push_back(note);
      }
    }
    std::vector<std::string> lines;
    const std::string files = "each of the " + std::to_string(of_file_.size()) + " files";
    for (size_t note : alike) lines.push_back(prefix_ + put_back(texts_[note], files, "NAME"));
    for (const auto& [job, notes] : of_file_) {
      std::vector<size_t> left_out = alike;  // once for each file
      for (size_t note : notes) {
        if (const auto once = std::find(left_out.begin(), left_out.end(), note); once != left_out.end()) {
          left_out.erase(once);
          continue;
        }
        lines.push_back(prefix_ + put_back(texts_[note], platform::one_line(output_named_.at(job)), shown_name(job)));
      }
    }
    return lines;
  }

 private:
  // The file's name as its notes show it, in the user's writing.
  std::string shown_name(size_t job) const {
    return platform::one_line(platform::in_users_writing(stem_of(request_.inputs[job]), CP_UTF8));
  }

  // The output of the job a note line names, as shown; empty where the line is no note of the job's.
  std::string output_noted(size_t job, const std::string& line) {
    if (line.compare(0, prefix_.size(), prefix_) != 0) return "";
    for (const std::string& output : possible_outputs(request_, job)) {
      const std::string shown = platform::one_line(output);
      const size_t after = prefix_.size() + shown.size();
      if (line.compare(prefix_.size(), shown.size(), shown) == 0 && after < line.size() &&
          (line[after] == ':' || line[after] == ' ')) {
        output_named_[job] = output;
        return shown;
      }
    }
    return "";
  }

  const Request& request_;
  const std::string prefix_ = lines::line("note: ");
  std::vector<std::string> texts_;     // the notes with their files taken out
  std::map<std::string, size_t> key_of_;  // their indexes into texts_
  std::map<size_t, std::vector<size_t>> of_file_;  // each file's notes, by its input
  std::map<size_t, std::string> output_named_;     // each file's output its notes name
};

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
  // What each job under way said, said once it is over: a failure's lines
  // as they came, a converted file's notes at the end.
  std::map<size_t, std::vector<std::string>> said;
  Notes notes(request);
  jobs.said = [&](size_t job, const std::string& line) { said[job].push_back(line); };
  jobs.ended = [&](size_t job, const platform::JobEnd& end) {
    const bool converted = end.reported ? end.status == 0 : outputs_changed(job);
    for (const std::string& line : converted ? notes.converted(job, said[job]) : said[job]) count.line(line);
    said.erase(job);
    if (end.reported || converted) {
      converted ? count.converted() : count.failed();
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
  for (const std::string& line : notes.said()) count.line(line);
  count.last_line(end.stop != 0 || end.failure != 0);
  if (end.stop != 0) platform::end_by_stop(end.stop);
  return count.any_failed() || end.failure != 0 ? 1 : 0;
}

}  // namespace batch
