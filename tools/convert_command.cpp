// `convert IN OUT`: the three ways a file is converted. A GAML document
// goes through the registered converter, straight to a native file, or to
// a native file in the store's temp folder that the library then writes
// in the format OUT's name gives (or takes one member of), or that a batch
// saves as it is under the ending what it holds chooses; any other input
// is read by the library itself and written so. Each input is read once.
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/usertext.h"
#include "tools/conversion.h"
#include "tools/host.h"
#include "tools/modules.h"
#include "tools/opening.h"
#include "tools/saving.h"

namespace host {

namespace {

// The most members a group file numbers (the library's AP20_NO_KEY2).
constexpr LONG kMostGroupMembers = 9999;

bool has_gaml_extension(const std::string& path) {
  return conversion::target_of(path).format_class == conversion::kGamlClass;
}

// Hands the notes the conversion gave over to what says them.
void hand_over(const Conversion& job, const std::vector<notes::Note>& notes) {
  for (const notes::Note& note : notes) job.noted(note);
}

// What `convert` says of a save of OUT (`saved`, or why not: `refusal`,
// else the last error `why`): a staging folder it left, first, then the
// failure, or the notes.
int said_of_save(const Conversion& job, const char* out, const opening::HandedPath& output_path, bool saved,
                 DWORD why, const std::string& refusal, const std::vector<notes::Note>& notes) {
  const std::string what = std::string("cannot convert ") + job.in + " to " + out;
  const std::string left = saving::left_behind(output_path, platform::call_report());
  if (!left.empty()) say(left);
  if (!refusal.empty()) return refuse(what + ": " + refusal);
  if (!saved) {
    const std::string failure = saving::save_failure(why, out, "convert", output_path, platform::call_report());
    return refuse(what + ": " + (!failure.empty() ? failure : "the library could not write it in the output's format"));
  }
  hand_over(job, notes);
  return left.empty() ? 0 : kFailed;
}

// Writes the spectra the library read from IN in the format OUT's name
// gives, as `convert` says it: a refusal, a save that failed, or the notes.
int write_converted(const Options& options, const Conversion& job, const char* out,
                    const conversion::Spectra& spectra, const opening::HandedPath& output_path) {
  const conversion::Target& target = conversion::target_of(output_path.full);
  if (target.format_class == conversion::kGamlClass && !gaml_writer_registered()) {
    return refuse(std::string("cannot convert ") + job.in + " to " + out + ": " +
                  not_registered(kWriter, options.invoked_as));
  }
  platform::call_report().start_call();
  const conversion::Written written = conversion::write(spectra, options.member, output_path.full);
  return said_of_save(job, out, output_path, written.saved, GetLastError(), written.refusal, written.notes);
}

// The native file the converter made at `made`, saved as OUT byte for byte.
int save_made(const Conversion& job, const char* out, const std::string& made,
              const opening::HandedPath& output_path) {
  SetLastError(ERROR_SUCCESS);
  platform::call_report().start_call();
  const bool saved = platform::write_in_place_of(output_path.full.c_str(), platform::kImportStaging, [&](const char* path) {
    return CopyFileA(made.c_str(), path, FALSE) != 0;
  });
  return said_of_save(job, out, output_path, saved, GetLastError(), "", {});
}

// Says why the output cannot be written: as the fault of the output the
// user named, or, where a batch named it, of the input the user gave.
int refuse_output(const Conversion& job, const std::string& problem) {
  return refuse(job.out_named_by_batch ? "cannot convert " + std::string(job.in) + ": " + problem
                                              : problem);
}

// The output a batch chose once the input was read: `group_out` for a
// group where one is given, else OUT, checked as the output of IN (held
// at `input_path`); status 0, or the refusal said.
int chosen_output(const Conversion& job, bool group, const opening::HandedPath& input_path,
                  const char** chosen, opening::HandedPath* output_path) {
  if (job.group_out == nullptr) return 0;
  *chosen = group ? job.group_out : job.out;
  *output_path = opening::handed_path(*chosen, "output path");
  if (!output_path->refusal.empty()) return refuse_output(job, output_path->refusal);
  if (const std::string problem = saving::refusal(*chosen, *output_path, input_path.full); !problem.empty())
    return refuse_output(job, problem);
  return 0;
}

// IN, which is no GAML document (`not_gaml` says why), read by the
// library as a file of its own formats and written as OUT's name asks, or
// as `group_out` for a group where one is given.
int convert_read_by_library(const Options& options, const Conversion& job,
                            const opening::HandedPath& input_path, opening::HandedPath* output_path,
                            const std::string& not_gaml) {
  const char* in = job.in;
  const conversion::Library library;
  conversion::Spectra spectra;
  if (!conversion::read_input(in, input_path.full, &spectra)) {
    // In the words of the format the file looks like; GAML's for one that looks like XML.
    if (!spectra.refusal.empty())
      return refuse(std::string(in) + " " + platform::in_users_writing(spectra.refusal, CP_UTF8));
    return refuse(std::string(in) + " is not a file the library reads (" + conversion::kFormatsTried +
                  "), nor a GAML document" + not_gaml);
  }
  const char* out = job.out;
  if (const int status = chosen_output(job, spectra.group, input_path, &out, output_path); status != 0)
    return status;
  return write_converted(options, job, out, spectra, *output_path);
}

}  // namespace

int convert(const Options& options, const Conversion& job) {
  const char* in = job.in;
  const char* out = job.out;
  const char* group_out = job.group_out;
  opening::HandedPath input_path = opening::handed_path(in, "input path", true);
  if (!input_path.refusal.empty()) return refuse(input_path.refusal);
  opening::HandedPath output_path;
  if (group_out == nullptr) {
    output_path = opening::handed_path(out, "output path");
    if (!output_path.refusal.empty()) return refuse_output(job, output_path.refusal);
  }
  if (const int status = hold_input(&input_path, in, "cannot open the input "); status != 0) return status;
  if (group_out == nullptr) {
    if (const std::string problem = saving::refusal(out, output_path, input_path.full); !problem.empty())
      return refuse_output(job, problem);
  }

  Converter converter;
  if (FAILED(converter.created)) return cannot_create(converter.created, options.invoked_as);
  Text input(input_path.full), gaml("GAML"), native("KOV_TLVO"), extra("");
  // The input opens, so a refused format test means the content is not GAML.
  platform::call_report().start_call();
  const HRESULT format = converter->ValidateFormat(input.get(), gaml.get());
  if (format == E_FAIL) {
    return convert_read_by_library(options, job, input_path, &output_path, why_refused(options.invoked_as));
  }
  if (format != S_OK) return fail(std::string("cannot test the format of ") + in, format, kServer, options.invoked_as);
  // A format the converter does not write, one member, or an output chosen
  // by what the document holds, is taken from the native file it makes.
  const bool through_native =
      group_out != nullptr || conversion::target_of(output_path.full).exchange || options.member != 0;
  std::optional<conversion::TempFile> native_file;
  if (through_native && group_out != nullptr) native_file.emplace(platform::base_name(group_out));
  if (through_native && group_out == nullptr) native_file.emplace();
  if (native_file && native_file->path.empty()) {
    return refuse(std::string("cannot convert ") + in + " to " + out +
                  ": no file could be made in the store's temp folder");
  }
  Text output(native_file ? native_file->path : output_path.full);
  SetLastError(ERROR_SUCCESS);
  platform::call_report().start_call();
  const HRESULT result = converter->ConvertFile(input.get(), gaml.get(), output.get(), native.get(), extra.get());
  // What the converter and the reader said, taken before anything else is asked of them.
  const platform::CallReport report = platform::call_report();
  // Said first, whatever else is.
  const std::string left = saving::left_behind(output_path, report);
  if (!left.empty()) say(left);
  const std::string what = std::string("cannot convert ") + in + " to " + out;
  if (result == REGDB_E_CLASSNOTREG) return refuse(what + ": " + not_registered(kReader, options.invoked_as));
  if (result == E_FAIL) {
    const DWORD why = GetLastError();
    if (const std::string failure = saving::save_failure(why, out, "convert", output_path, report); !failure.empty())
      return refuse(what + ": " + failure);
    if (has_gaml_extension(output_path.full) && !gaml_writer_registered())
      return refuse(what + ": " + not_registered(kWriter, options.invoked_as));
    if (const LONG traces = traces_in(input); traces > kMostGroupMembers) {
      return refuse(what + ": the document holds " + std::to_string(traces) + " traces, and a group file takes at most " +
                    std::to_string(kMostGroupMembers));
    }
  }
  if (result != S_OK && !report.failure.empty())
    return refuse(what + ": " + platform::in_users_writing(report.failure, CP_UTF8));
  if (result != S_OK) return fail(what, result, kServer, options.invoked_as);
  if (native_file) {
    const conversion::Library library;
    conversion::Spectra spectra;
    if (!conversion::read(native_file->path, &spectra)) return fail(what, E_FAIL);
    if (const int status = chosen_output(job, spectra.group, input_path, &out, &output_path); status != 0)
      return status;
    hand_over(job, {report.notes.begin(), report.notes.end()});
    if (group_out != nullptr) return save_made(job, out, native_file->path, output_path);
    return write_converted(options, job, out, spectra, output_path);
  }
  hand_over(job, {report.notes.begin(), report.notes.end()});
  // A document of one trace is saved as a single spectrum whatever the name.
  if (has_gaml_extension(output_path.full) && converter->ValidateFormat(output.get(), native.get()) == S_OK) {
    job.noted("saved as a native single-spectrum file, since the document has one trace: GAML is written only for a "
              "group of spectra");
  }
  return left.empty() ? 0 : kFailed;
}

}  // namespace host
