// `convert IN... FOLDER`: what the batch is given before it runs: the
// inputs, a folder among them standing for the files in it, the folder and
// the format, the jobs, and the modules loaded once for every worker.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/batch.h"
#include "tools/host.h"
#include "tools/modules.h"
#include "tools/opening.h"
#include "tools/saving.h"

namespace host {

namespace {

// The folder as named, without the slash or "/." after it that shells
// complete it with (`out/`, `out/.`).
std::string folder_named(std::string named) {
  while (named.size() > 1 && opening::ends_as_folder(named))
    named.resize(std::max<size_t>(1, named.size() - (named.back() == '/' ? 1 : 2)));
  return named;
}

// Whether the operand names a folder that is there.
bool names_a_folder(const std::string& operand, const char* role) {
  const opening::HandedPath path = opening::handed_path(folder_named(operand), role, true);
  return path.refusal.empty() && opening::is_folder(path.full);
}

// The inputs the operands stand for: a file for itself, a folder for the
// files in it, in name order, which then go through the checks of any
// input; its sub-folders are left out, in `left_out`. Why a folder cannot
// be listed, or empty.
std::string inputs_given(const std::vector<std::string>& operands, std::vector<std::string>* inputs,
                         std::vector<std::string>* left_out) {
  for (const std::string& operand : operands) {
    if (!names_a_folder(operand, "input path")) {
      inputs->push_back(operand);
      continue;
    }
    const std::string named = folder_named(operand);
    std::vector<WIN32_FIND_DATAA> entries;
    if (!platform::folder_entries(opening::handed_path(named).full.c_str(), &entries))
      return "cannot read the names in the input folder " + operand;
    for (const WIN32_FIND_DATAA& found : entries) {
      const std::string file = named + (named.back() == '/' ? "" : "/") + found.cFileName;
      ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? inputs : left_out)->push_back(file);
    }
  }
  return "";
}

}  // namespace

// `convert IN OUT`, or, where more than one input is given or the last
// argument is a folder or named as one (`out/`), each input into that
// folder.
int convert_files(const Options& options, int count, char** operands) {
  const char* last = operands[count - 1];
  const opening::HandedPath folder = opening::handed_path(folder_named(last), "output path");
  const bool into_folder =
      count > 2 || (*last != '\0' && opening::ends_as_folder(last)) || names_a_folder(last, "output path");
  if (!into_folder && options.ending != nullptr) {
    return refuse(std::string("--to names the format of the files converted into a folder, but ") + last +
                  " is no folder: give the format by the ending of its name");
  }
  if (!into_folder) {
    return convert(options, {operands[0], last, nullptr, false,
                             [&](const notes::Note& note) { say(notes::said(note, last)); }});
  }
  if (!folder.refusal.empty()) return refuse(folder.refusal);
  if (const std::string problem = saving::output_folder_problem(folder.full); !problem.empty())
    return refuse("the output folder " + folder.shown(problem));
  batch::Request request;
  std::vector<std::string> left_out;
  if (const std::string problem = inputs_given({operands, operands + count - 1}, &request.inputs, &left_out);
      !problem.empty())
    return refuse(problem);
  // Folders that hold no file would make a batch of nothing that says it
  // went well.
  if (request.inputs.empty()) return refuse("the input folders given hold no file to convert");
  request.folder = last;
  request.options = options;
  if (const std::string clash = batch::clash(request); !clash.empty()) return refuse(clash);
  // The modules are loaded once, here, for every worker.
  Converter converter;
  if (FAILED(converter.created)) return cannot_create(converter.created, options.invoked_as);
  for (const std::string& folder : left_out)
    say("note: " + folder + " is a folder, and is left out: a folder given as an input stands for the files in it");
  return batch::run(request, [&](const char* in, const char* out, const char* group_out,
                                 const std::function<void(notes::Note note)>& noted) {
    return convert(options, {in, out, group_out, true, noted});
  });
}

}  // namespace host
