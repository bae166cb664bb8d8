// Fuzz target of kovinfo's pieces: arbitrary bytes as a native file that
// the library reads back, then listed, each member's values printed, and
// every member drawn as an SVG picture, all into memory. A picture drawn
// is a whole document with no byte that XML forbids, and nothing outlives
// the input. Seeds: copies of the spectrum_file and group_file seeds
// (single spectra with and without data, a group of two and one of none).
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
