// `convert IN... FOLDER`: what the batch is given before it runs: the
// folder and the format, the jobs, and the modules loaded once for every
// worker.
#include <algorithm>
#include <string>

#include "platform/workers.h"
#include "tools/batch.h"
#include "tools/conversion.h"
#include "tools/host.h"
#include "tools/modules.h"
#include "tools/opening.h"
#include "tools/saving.h"

namespace host {

namespace {

// The files `--jobs` names, or those this process may run on.
unsigned jobs_wanted() {
  return jobs_chosen.empty() ? platform::processors_usable() : static_cast<unsigned>(std::stoul(jobs_chosen));
}

}  // namespace

// `convert IN OUT`, or, where more than one input is given or the last
// argument is a folder, each input into that folder.
int convert_files(int count, char** operands) {
  const char* last = operands[count - 1];
  // A folder may be named with a slash after it, as shells complete it, or with "/." (`out/.`).
  std::string named = last;
  while (named.size() > 1 && opening::ends_as_folder(named))
    named.resize(std::max<size_t>(1, named.size() - (named.back() == '/' ? 1 : 2)));
  const opening::HandedPath folder = opening::handed_path(named.c_str(), "output path");
  const bool into_folder = count > 2 || (folder.refusal.empty() && opening::is_folder(folder.full));
  if (!into_folder && !format_chosen.empty()) {
    return refuse(std::string("--to names the format of the files converted into a folder, but ") + last +
                  " is no folder: give the format by the ending of its name");
  }
  if (!into_folder) return convert(operands[0], last);
  if (!folder.refusal.empty()) return refuse(folder.refusal);
  if (const std::string problem = saving::output_folder_problem(folder.full); !problem.empty())
    return refuse("the output folder " + folder.shown(problem));
  batch::Request request;
  request.inputs.assign(operands, operands + count - 1);
  request.folder = last;
  request.ending = format_chosen.empty() ? nullptr : conversion::ending_named(format_chosen);
  request.one_member = !member_chosen.empty();
  request.jobs = jobs_wanted();
  if (const std::string clash = batch::clash(request); !clash.empty()) return refuse(clash);
  // The modules are loaded once, here, for every worker.
  Converter converter;
  if (FAILED(converter.created)) return cannot_create(converter.created);
  return batch::run(request, convert);
}

}  // namespace host
