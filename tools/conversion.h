// The host's conversions of files the library reads itself: a native
// spectrum or group, JCAMP-DX, X-Y pairs or VELMARAN in, and out in the
// format the target's name gives, through the library's spectrum-file,
// group-file and export objects in the host's own process. The host holds
// the paths and words the refusals; these parts only read and write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "apcomlib/files/files.h"
#include "apcomlib/spectrum/spectrum.h"
#include "tools/endings.h"
#include "tools/notes.h"

namespace conversion {

// A file of the name given in a folder of the store's temp folder for the
// life of the object: where the host has a GAML document converted to a
// native file that it reads again (a group file keeps its name). The
// converter's save puts a new file there; the folder, recorded, goes with
// whatever is in it should the process be killed outright.
class TempFile {
 public:
  explicit TempFile(const std::string& name = "native.TMP");
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  std::string path;  // empty where none could be made

 private:
  std::string folder_;
};

// The library's classes, registered in this process while it lives.
class Library {
 public:
  Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();
};

// The spectra of a file as the library reads it, deleted with the object.
struct Spectra {
  Spectra() = default;
  Spectra(const Spectra&) = delete;
  Spectra& operator=(const Spectra&) = delete;
  ~Spectra();
  // Deletes the members read, as a reading that failed left them.
  void forget_members();

  uint16_t format_class = 0;  // the class that read the file
  bool group = false;         // read as a group of spectra, of any count
  std::vector<AP7_SPECTRUM*> members;
  // Why the format the file was taken for refused it, in words after the
  // file's name ("IN "); what the spectra keep less of than the file gave,
  // in UTF-8, which the write notes first.
  std::string refusal;
  std::vector<notes::Note> notes;
};

// The formats the library tries on a file, in words, for a refusal.
extern const char kFormatsTried[];

// False when none of the library's formats reads the file (or it reads as
// a group a member of which cannot be read). X-Y pairs (by the ending of
// `named`, the name the user gave, which is the path where empty, or by
// the first lines) are read by the command line's own reader.
bool read(const std::string& path, Spectra* spectra, const std::string& named = "");

// The input as `convert` reads it, named as the user named it and opened
// by `path`: a file whose ending or first lines say JCAMP-DX as JCAMP-DX,
// whatever lines come before its ##JCAMP-DX; any other as read() finds.
// Where nothing is read, `refusal` says why after "IN ", in the words of
// the format the file looks like ("is not a JCAMP-DX file the library
// reads: " and what its reader found); it stays empty for a file that
// looks like XML, or is empty, of which GAML's test says more.
bool read_input(const std::string& named, const std::string& path, Spectra* spectra);

// What came of a write: why nothing was written (the member named is
// none of the input's, a group whose members the format cannot hold
// together, a spectrum the format cannot take), in the words after "cannot
// convert IN to OUT: "; or whether the save succeeded, where it failed
// with the last error as the platform's save in place leaves it; and notes
// on what the target keeps less of.
struct Written {
  bool saved = false;
  std::string refusal;
  std::vector<notes::Note> notes;
};

// Writes the spectra, or the member numbered `member` (counted from 1, as
// kovinfo numbers them; 0 for none), to the target in the format
// its name gives; a group of several to JCAMP-DX as a link file of a block
// a member, to X-Y pairs as a Y column a member over their one X, to
// VELMARAN as a subfile a member over their one X. The save stages the
// file beside the target and moves it in whole.
Written write(const Spectra& spectra, size_t member, const std::string& target);

}  // namespace conversion
