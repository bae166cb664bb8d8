// `validate FILE FORMAT`: the converter's test of whether FILE is in FORMAT.
#include <string>

#include "platform/codepage.h"
#include "platform/usertext.h"
#include "tools/host.h"
#include "tools/modules.h"
#include "tools/opening.h"

namespace host {

namespace {

constexpr const char* kFormats[] = {"GAML", "KOV_TLVO"};

}  // namespace

int validate(const std::string& invoked_as, const char* file, const char* format) {
  opening::HandedPath path = opening::handed_path(file, "input path", true);
  if (!path.refusal.empty()) return refuse(path.refusal);
  if (const int status = hold_input(&path, file, "cannot open "); status != 0) return status;
  // The format is named as the converter knows it, whatever the case it was given in.
  const char* known = nullptr;
  std::string formats;
  for (const char* name : kFormats) {
    if (_stricmp(name, format) == 0) known = name;
    formats += (formats.empty() ? "" : ", ") + std::string(name);
  }
  if (known == nullptr) return refuse(std::string(format) + " is not a format the converter knows: " + formats);
  Converter converter;
  if (FAILED(converter.created)) return cannot_create(converter.created, invoked_as);
  Text name(path.full), code(format);
  platform::call_report().start_call();
  const HRESULT result = converter->ValidateFormat(name.get(), code.get());
  if (result == E_FAIL) return refuse(std::string(file) + " is not a " + known + " file" + why_refused(invoked_as));
  if (result != S_OK) return fail(std::string("cannot test the format of ") + file, result, kServer, invoked_as);
  std::printf("%s is a %s file\n", platform::one_line(file).c_str(), known);
  return 0;
}

}  // namespace host
