// Fuzz target of kovinfo's pieces: arbitrary bytes as a native file that
// the library reads back, then listed, each member's values printed, and
// every member drawn as an SVG picture, all into memory. A picture drawn
// is a whole document with no byte that XML forbids, and nothing outlives
// the input. Seeds: copies of the spectrum_file and group_file seeds
// (single spectra with and without data, a group of two and one of none),
// one cut short, so that its sections claim more than it holds, and two that
// reach on unwritten (see reach_of): zeros of over 4 GB, and a spectrum.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/input_file.h"
#include "fuzz/library.h"
#include "tools/kovinfo.h"

namespace {

void check(bool fact) {
  if (!fact) std::abort();
}

const fuzz::InputFile& input_file() {
  static const fuzz::InputFile file("kovinfo_file", ".spa");
  return file;
}

// How far the file reaches beyond the input's bytes, unwritten (a sparse
// file, read as zeros), as the input's last byte says: past 4 GB, where a
// 32-bit size wraps, or a megabyte; mostly not at all. Reading such a file
// whole, as no piece may, would take the run far beyond its time.
off64_t reach_of(const uint8_t* data, size_t size) {
  constexpr off64_t kMegabyte = off64_t{1} << 20;
  const uint8_t last = size > 0 ? data[size - 1] : 0;
  if (last == 0xFE) return (off64_t{1} << 32) + kMegabyte;
  return last == 0xFF ? kMegabyte : 0;
}

// What the piece printed.
template <class Print>
std::string printed(Print print) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  check(out != nullptr);
  const bool whole = print(out);
  std::fclose(out);
  std::string result = whole ? std::string(text, size) : std::string();
  std::free(text);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input_file().write(data, size);
  if (const off64_t reach = reach_of(data, size); reach > 0)
    check(truncate64(input_file().path().c_str(), static_cast<off64_t>(size) + reach) == 0);
  check(fuzz::load_library());
  {
    readback::NativeFile file;
    if (readback::read(input_file().path(), &file)) {
      printed([&](std::FILE* out) {
        kovinfo::print_listing(out, input_file().path(), file);
        return true;
      });
      std::vector<size_t> members;
      for (size_t member = 0; member < file.spectra.size(); ++member) {
        printed([&](std::FILE* out) {
          kovinfo::print_values(out, input_file().path(), file, member + 1);
          return true;
        });
        members.push_back(member);
      }
      if (!members.empty()) {
        const std::string picture = printed([&](std::FILE* out) { return kovinfo::write_picture(out, file, members); });
        if (!picture.empty()) {
          check(picture.rfind("<?xml", 0) == 0 && picture.size() > 7 &&
                picture.compare(picture.size() - 7, 7, "</svg>\n") == 0);
          for (const char c : picture) check(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t');
        }
      }
    }
  }
  fuzz::release_library();
  return 0;
}
