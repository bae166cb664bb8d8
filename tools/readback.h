// What the library reads back from a native spectral file: the format class
// that recognises it and its spectra, each with its stored sample and
// background interferograms. The demo's kovinfo prints it, the GAML writer
// component exports it and the end-to-end tests check it. The library's
// classes must be registered in the process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "apcomlib/files/files.h"
#include "apcomlib/spectrum/spectrum.h"

namespace readback {

struct Spectrum {
  AP7_SPECTRUM* spectrum = nullptr;
  AP7_SPECTRUM* sample = nullptr;      // stored sample interferogram, or none
  AP7_SPECTRUM* background = nullptr;  // stored background interferogram, or none
};

// The spectra of one file, deleted with the object.
class NativeFile {
 public:
  NativeFile() = default;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile() {
    for (const Spectrum& read : spectra) {
      for (AP7_SPECTRUM* spectrum : {read.spectrum, read.sample, read.background}) {
        if (spectrum != nullptr) ap7a_Delete(spectrum, nullptr);
      }
    }
  }

  uint16_t format_class = 0;  // 45: one spectrum, file type 1; 52: a group, file type 10
  std::vector<Spectrum> spectra;
};

inline AP7_SPECTRUM* read_spectrum(uint16_t message, void* file, void* parameter) {
  return ap7a_spectrum(ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(message, file, parameter)));
}

// The spectra of a list the library read (a group's members, a VELMARAN
// file's subfiles), in order; the list goes, its spectra stay.
inline std::vector<AP7_SPECTRUM*> take_list(AP_OBJECT* list) {
  std::vector<AP7_SPECTRUM*> spectra;
  const uint32_t count = GU2_DoMethod_MSG(AP40_MSG_COUNT, list, nullptr);
  for (uint32_t index = 0; index < count; ++index) {
    AP40_INDEXPARM at{index};
    spectra.push_back(ap7a_spectrum(ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(AP40_MSG_AT_INDEX, list, &at))));
  }
  ap40_Destroy_LLIST(reinterpret_cast<AP40_LLIST*>(list), nullptr, 0);
  return spectra;
}

// Every member of the open group file, in order, read in one pass of its
// header and directory; false, with none, where a member does not read.
inline bool read_members(AP_OBJECT* group, std::vector<AP7_SPECTRUM*>* members) {
  if (GU2_DoMethod_MSG(AP51_MSG_MEMBER_COUNT, group, nullptr) == 0) return true;
  AP51_RANGEPARM whole{0, 0xFFFF};
  auto* list = ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(AP51_MSG_READ_RANGE, group, &whole));
  if (list == nullptr) return false;
  *members = take_list(list);
  return true;
}

inline void destroy(AP_OBJECT* object) {
  AP_WINDOWPARM window{nullptr, 0};
  GU2_DoMethod_MSG(AP_MSG_DESTROY, object, &window);
}

// A new file object of the class (20 container, 21 spectrum file, 51 group
// file) named by the path; null where it cannot be made.
inline AP_OBJECT* new_named(uint16_t class_id, const std::string& path) {
  AP_NEWPARM fresh{class_id, nullptr};
  auto* file = ap_result_object<AP_OBJECT>(GU2_DoMethod_MSG(AP_MSG_NEW, &class_id, &fresh));
  if (file == nullptr) return nullptr;
  AP20_NAMEPARM name{nullptr, path.c_str()};
  if (GU2_DoMethod_MSG(AP20_MSG_SET_NAME, file, &name) == 1) return file;
  destroy(file);
  return nullptr;
}

// The file type (1 or 10) that the file's native header names, from its
// first bytes alone; 0 where it does not start as a native file.
inline uint16_t native_type(const std::string& path) {
  AP_OBJECT* file = new_named(AP20_CLASS_ID, path);
  if (file == nullptr) return 0;
  uint16_t file_type = 0;
  uint32_t error = 0;
  AP20_FORMATPARM format{path.c_str(), &file_type, &error};
  if (GU2_DoMethod_MSG(AP20_MSG_FORMAT_TEST, file, &format) != 1) file_type = 0;
  destroy(file);
  return file_type;
}

// A new file object of the class (21 spectrum file, 51 group file) named by
// the path and opened read-only as the format class `*format` (45 one native
// spectrum, 52 a native group), or, where that is 0, as the class's detection
// finds, which `*format` then receives; null when it does not open so.
inline AP_OBJECT* open_as(uint16_t class_id, const std::string& path, uint16_t* format) {
  AP_OBJECT* file = new_named(class_id, path);
  if (file == nullptr) return nullptr;
  uint16_t code = 0;
  AP21_OPENPARM open{AP20_MODE_READ, format, &code};
  if (GU2_DoMethod_MSG(AP21_MSG_OPEN, file, &open) != 0) return file;
  destroy(file);
  return nullptr;
}

inline void close_and_destroy(AP_OBJECT* file) {
  GU2_DoMethod_MSG(AP21_MSG_CLOSE, file, nullptr);
  destroy(file);
}

// False when the file is no native file the library reads. Its own header
// says which native format it is in, and only that format's class reads it:
// the library's detection would try the exchange formats too, whose tests
// read a text's first line whole, however long (gigabytes of zeros).
inline bool read(const std::string& path, NativeFile* out) {
  const uint16_t file_type = native_type(path);
  if (file_type == AP20_FILE_SPECTRUM) {
    uint16_t format = AP45_CLASS_ID;
    AP_OBJECT* file = open_as(AP21_CLASS_ID, path, &format);
    if (file == nullptr) return false;
    Spectrum read;
    read.spectrum = read_spectrum(AP21_MSG_READ, file, nullptr);
    AP21_WHICHPARM sample{AP21_SAMPLE, 0};
    AP21_WHICHPARM background{AP21_BACKGROUND, 0};
    read.sample = read_spectrum(AP21_MSG_READ_INTERFEROGRAM, file, &sample);
    read.background = read_spectrum(AP21_MSG_READ_INTERFEROGRAM, file, &background);
    out->format_class = AP45_CLASS_ID;
    out->spectra.push_back(read);
    close_and_destroy(file);
    return read.spectrum != nullptr;
  }
  uint16_t format = AP52_CLASS_ID;
  AP_OBJECT* group = file_type == AP20_FILE_GROUP ? open_as(AP51_CLASS_ID, path, &format) : nullptr;
  if (group == nullptr) return false;
  out->format_class = AP52_CLASS_ID;
  std::vector<AP7_SPECTRUM*> members;
  const bool whole = read_members(group, &members);
  for (size_t member = 0; member < members.size(); ++member) {
    Spectrum read;
    read.spectrum = members[member];
    AP51_IFGPARM sample{AP21_SAMPLE, static_cast<uint16_t>(member), 0};
    AP51_IFGPARM background{AP21_BACKGROUND, static_cast<uint16_t>(member), 0};
    read.sample = read_spectrum(AP51_MSG_READ_INTERFEROGRAM, group, &sample);
    read.background = read_spectrum(AP51_MSG_READ_INTERFEROGRAM, group, &background);
    out->spectra.push_back(read);
  }
  close_and_destroy(group);
  return whole;
}

}  // namespace readback
