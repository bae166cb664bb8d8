// VELMARAN files as other programs write and read them, for the host's
// tests: the new form's 512-byte header ('K' at byte 1, float values,
// points at 4, first and last X as f64 at 8 and 16, the subfile count at
// 24, wavenumbers and absorbance at 28 and 29, the packed date at 32),
// then each subfile's 32-byte header and its values.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// A VELMARAN file read by the format's layout, without the library, as
// other readers read it: the 512-byte header of the new form and its
// subfiles, each a 32-byte header and its values, integers n meaning
// n / 2^(32 - exponent), or floats where the exponent is -128, stored from
// the larger X down for wavenumbers. Only a file whose first byte has the
// flag 0x04 holds several subfiles; each then gives its exponent at its
// byte 1, where 0 means the header's.
struct VelmaranRead {
  uint8_t flags = 0;
  uint8_t version = 0;
  int8_t exponent = 0;
  uint32_t points = 0;
  uint32_t subfiles = 0;  // as the header counts them
  double first_x = 0;
  double last_x = 0;
  uint8_t x_type = 0;
  uint8_t y_type = 0;
  std::string comment;
  std::vector<int8_t> subfile_exponents;
  std::vector<float> y;  // the first subfile's
  std::vector<std::vector<float>> subfile_y;
};

template <typename T>
T at(const std::string& bytes, size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

inline VelmaranRead read_velmaran(const std::string& bytes) {
  VelmaranRead read;
  read.flags = at<uint8_t>(bytes, 0);
  read.version = at<uint8_t>(bytes, 1);
  read.exponent = at<int8_t>(bytes, 3);
  read.points = at<uint32_t>(bytes, 4);
  read.first_x = at<double>(bytes, 8);
  read.last_x = at<double>(bytes, 16);
  read.subfiles = at<uint32_t>(bytes, 24);
  read.x_type = at<uint8_t>(bytes, 28);
  read.y_type = at<uint8_t>(bytes, 29);
  read.comment = std::string(bytes.data() + 88, strnlen(bytes.data() + 88, 130));
  const bool several = (read.flags & 0x04) != 0;
  const uint32_t subfiles = several ? read.subfiles : 1;
  const uint64_t stride = 32 + 4 * uint64_t{read.points};
  if (bytes.size() < 512 + stride * subfiles) return read;
  for (uint32_t subfile = 0; subfile < subfiles; ++subfile) {
    const size_t start = 512 + subfile * stride;
    const int8_t own = at<int8_t>(bytes, start + 1);
    const int8_t exponent = several && own != 0 ? own : read.exponent;
    read.subfile_exponents.push_back(own);
    std::vector<float>& y = read.subfile_y.emplace_back();
    for (uint32_t i = 0; i < read.points; ++i) {
      const size_t offset = start + 32 + 4 * i;
      y.push_back(exponent == -128 ? at<float>(bytes, offset)
                                   : static_cast<float>(std::ldexp(at<int32_t>(bytes, offset), exponent - 32)));
    }
    if (read.first_x > read.last_x) std::reverse(y.begin(), y.end());
  }
  if (read.first_x > read.last_x) std::swap(read.first_x, read.last_x);
  if (!read.subfile_y.empty()) read.y = read.subfile_y.front();
  return read;
}

}  // namespace velmaranbytes
