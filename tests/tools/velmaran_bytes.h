// VELMARAN files as other programs write them, for the host's tests: the
// new form's 512-byte header ('K' at byte 1, float values, points at 4,
// first and last X as f64 at 8 and 16, the subfile count at 24,
// wavenumbers and absorbance at 28 and 29, the packed date at 32), then
// each subfile's 32-byte header and its values.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace velmaranbytes {

inline uint32_t packed_date(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
  return year << 20 | month << 16 | day << 11 | hour << 6 | minute;
}

// `subfiles` subfiles of `points` points each, every value its point's
// number, X from 400 to 4000.
inline std::string velmaran_file(uint32_t subfiles, uint32_t points, uint32_t date) {
  std::string file(512, '\0');
  auto put = [&file](size_t at, const void* value, size_t size) { std::memcpy(&file[at], value, size); };
  const double first_x = 400.0, last_x = 4000.0;
  file[1] = 'K';
  file[3] = static_cast<char>(-128);
  put(4, &points, 4);
  put(8, &first_x, 8);
  put(16, &last_x, 8);
  put(24, &subfiles, 4);
  file[28] = 1;
  file[29] = 2;
  put(32, &date, 4);
  std::string subfile(32 + 4 * points, '\0');
  for (uint32_t i = 0; i < points; ++i) {
    const float value = static_cast<float>(i);
    std::memcpy(&subfile[32 + 4 * i], &value, 4);
  }
  file.reserve(file.size() + subfile.size() * subfiles);
  for (uint32_t i = 0; i < subfiles; ++i) file += subfile;
  return file;
}

}  // namespace velmaranbytes
