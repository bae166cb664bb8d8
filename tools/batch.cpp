#include "tools/batch.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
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

std::string in_folder(const std::string& folder, const std::string& name) {
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// The outputs the input may be saved as: the one the ending names, or,
// where what the input holds decides, a single spectrum's and a group's.
std::vector<std::string> possible_outputs(const Request& request, size_t input) {
  const std::string named = in_folder(request.folder, conversion::stem_of(platform::base_name(request.inputs[input])));
  if (request.options.ending != nullptr) return {named + request.options.ending};
  if (request.options.member != 0) return {named + conversion::kSingleEnding};
  return {named + conversion::kSingleEnding, named + conversion::kGroupEnding};
}

using Identity = std::optional<std::pair<DWORD, uint64_t>>;

// The notes of a file, as a worker reports them to the batch: each text
// by its size, a note as the name it quotes, the count of its pieces and
// the pieces. The batch knows whose they are.
void put_text(const std::string& text, std::string* report) {
  const auto size = static_cast<uint32_t>(text.size());
  report->append(reinterpret_cast<const char*>(&size), sizeof size).append(text);
}

bool took_text(const std::string& report, size_t* at, std::string* text) {
  uint32_t size = 0;
  if (report.size() - *at < sizeof size) return false;
  std::memcpy(&size, report.data() + *at, sizeof size);
  *at += sizeof size;
  if (report.size() - *at < size) return false;
  *text = report.substr(*at, size);
  *at += size;
  return true;
}

void put_note(const notes::Note& note, std::string* report) {
  put_text(note.name, report);
  put_text(std::to_string(note.pieces.size()), report);
  for (const std::string& piece : note.pieces) put_text(piece, report);
}

std::vector<notes::Note> notes_reported(const std::string& report) {
  std::vector<notes::Note> taken;
  size_t at = 0;
  for (std::string name, count; at < report.size();) {
    if (!took_text(report, &at, &name) || !took_text(report, &at, &count)) break;
    std::vector<std::string> pieces(std::stoul(count));
    for (std::string& piece : pieces) took_text(report, &at, &piece);
    if (pieces.empty()) break;
    taken.emplace_back(std::move(pieces), name);
  }
  return taken;
}

// The notes of the files converted, held to the batch's end: each wording
// once, and for each file (by its job, whose input the batch holds) which
// wordings it got with the name each quotes, so that a wording many files
// share is held once. A note that several files got alike, but for the
// file's own name, is said once with their count; the others on their own
// files, named by the input as the user gave it, in the order of the
// inputs.
class Notes {
 public:
  explicit Notes(const std::vector<std::string>& inputs) : inputs_(inputs) {}

  void converted(size_t job, const std::vector<notes::Note>& notes) {
    std::vector<Got>& got = of_job_[job];
    for (const notes::Note& note : notes) {
      const auto [found, added] = wording_of_.try_emplace(note.pieces, wordings_.size());
      if (added) wordings_.push_back(note.pieces);
      got.push_back({found->second, note.name});
    }
  }

  // Every note held, as it is said.
  std::vector<std::string> said() const {
    // How many files got each wording.
    std::vector<size_t> files_of(wordings_.size());
    for (const auto& [job, got] : of_job_) {
      std::set<size_t> wordings;
      for (const Got& note : got) {
        if (wordings.insert(note.wording).second) ++files_of[note.wording];
      }
    }
    const size_t files = of_job_.size();
    std::vector<std::string> lines;
    for (size_t wording = 0; wording < wordings_.size(); ++wording) {
      if (files_of[wording] < 2) continue;
      const std::string whose = files_of[wording] == files
                                    ? "each of the " + std::to_string(files) + " files"
                                    : std::to_string(files_of[wording]) + " of " + std::to_string(files) + " files";
      lines.push_back(lines::line(notes::said({wordings_[wording], "NAME"}, whose)));
    }
    for (const auto& [job, got] : of_job_) {
      for (const Got& note : got) {
        if (files_of[note.wording] < 2)
          lines.push_back(lines::line(notes::said({wordings_[note.wording], note.name}, inputs_[job])));
      }
    }
    return lines;
  }

 private:
  // A note a file got: its wording, and the file's name it quotes.
  struct Got {
    size_t wording;
    std::string name;
  };

  const std::vector<std::string>& inputs_;
  std::vector<std::vector<std::string>> wordings_;         // in the order first got
  std::map<std::vector<std::string>, size_t> wording_of_;  // their indexes into wordings_
  std::map<size_t, std::vector<Got>> of_job_;              // of each file converted, by its job
};

// What the batch has done so far, said on a terminal as one line updated
// in place, and at the end as its last line.
class Count {
 public:
  // Shown at once, so that a terminal says the batch is at work before its first file is done.
  explicit Count(size_t total) : total_(total), on_terminal_(platform::standard_error_is_terminal()) { shown(); }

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
    std::fprintf(stderr, "\r%zu of %zu files done, %zu failed\x1b[K", converted_ + failed_, total_, failed_);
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
  jobs.workers = request.options.jobs != 0 ? request.options.jobs : platform::processors_usable();
  jobs.work = [&](size_t job, std::string* report) {
    const std::vector<std::string> outputs = possible_outputs(request, job);
    return convert(request.inputs[job].c_str(), outputs.front().c_str(),
                   outputs.size() > 1 ? outputs.back().c_str() : nullptr,
                   [&](const notes::Note& note) { put_note(note, report); });
  };
  jobs.starting = [&](size_t job) {
    for (const std::string& output : possible_outputs(request, job)) before[job].push_back(saving::identity_of(output));
  };
  // What each job under way said, said once it is over: a failure's lines
  // as they came, and a converted file's notes at the end.
  std::map<size_t, std::vector<std::string>> said;
  Notes notes(request.inputs);
  jobs.said = [&](size_t job, const std::string& line) { said[job].push_back(line); };
  jobs.ended = [&](size_t job, const platform::JobEnd& end) {
    const bool converted = end.reported ? end.status == 0 : outputs_changed(job);
    for (const std::string& line : said[job]) count.line(line);
    said.erase(job);
    // A file that failed on its way says what it noted before, with its failure.
    if (converted) notes.converted(job, notes_reported(end.report));
    for (const notes::Note& note : converted ? std::vector<notes::Note>() : notes_reported(end.report))
      count.line(lines::line(notes::said(note, request.inputs[job])));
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
