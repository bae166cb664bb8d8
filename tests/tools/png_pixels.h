// The pixels of a PNG file as rsvg-convert writes it (8 bits a channel, RGB
// or RGBA, not interlaced), for tests that count what a renderer drew. The
// 32-bit build has no zlib of its own, so the deflate stream is unpacked
// here, bit by bit: slow, but a picture is a few megabytes at the most.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace pngpixels {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row
  std::string error;         // what could not be read, or empty
  // Byte address of pixel (x, y), which must lie inside the picture: for width 10, pixel (2, 1)
  // starts at (1 * 10 + 2) * 3 = 36.
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * width + x) * 3]; }
};

namespace detail {

// Reads a byte vector in deflate's bit order, from the least significant bit of each byte, with
// the bytes in order. It holds a reference, so the vector must outlive it.
class Bits {
 public:
  Bits(const std::vector<uint8_t>& data, size_t start) : data_(data), at_(start) {}
  bool failed = false;
  // Past the end it returns 0 and sets failed, so callers check failed after a run of reads rather
  // than after each bit.
  int bit() {
    if (at_ >= data_.size()) {
      failed = true;
      return 0;
    }
    // used_ counts the bits already taken from the current byte: the byte 0b00000110 yields 0, 1,
    // 1 for used_ 0, 1, 2.
    const int value = data_[at_] >> used_ & 1;
    if (++used_ == 8) {
      used_ = 0;
      ++at_;
    }
    return value;
  }
  // The first bit read becomes the lowest bit, so reads of 1, 0, 1 give 5. A count of 0 reads
  // nothing and gives 0.
  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bit()) << i;
    return value;
  }
  // Drops the rest of a partly read byte, because stored blocks start on a byte boundary.
  void to_byte() {
    if (used_ != 0) {
      used_ = 0;
      ++at_;
    }
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t at_;
  int used_ = 0;
};

// A canonical Huffman code: the count of codes of each length and the
// symbols in the order of their codes.
struct Code {
  // counts[n] is how many symbols have an n-bit code, so every length must be below 16.
  std::vector<int> counts = std::vector<int>(16), symbols;
  explicit Code(const std::vector<int>& lengths) {
    for (int length : lengths) ++counts[length];
    // Length 0 marks an unused symbol, which must not take a code.
    counts[0] = 0;
    std::vector<int> offsets(16);
    // offsets[n] is where the first n-bit symbol goes: with two 2-bit codes and no 1-bit codes,
    // the 3-bit symbols start at 2.
    for (int length = 1; length < 16; ++length) offsets[length] = offsets[length - 1] + counts[length - 1];
    symbols.resize(lengths.size());
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      // Symbols of equal length keep their numeric order, as a canonical code needs.
      if (lengths[symbol] != 0) symbols[offsets[lengths[symbol]]++] = static_cast<int>(symbol);
    }
  }
  // Reads the code one bit at a time, most significant bit first. code - first is the position
  // among the codes of the current length, and when it is below count the symbol is found.
  // Otherwise the next length's first code is (first + count) * 2.
  int decode(Bits& in) const {
    int code = 0, first = 0, index = 0;
    for (int length = 1; length < 16; ++length) {
      code |= in.bit();
      const int count = counts[length];
      if (code - first < count) return symbols[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    // No code of up to 15 bits matched, so the stream is damaged, and failed ends the callers'
    // loops.
    in.failed = true;
    return -1;
  }
};

// The zlib stream's data; false where it is damaged.
inline bool inflate(const std::vector<uint8_t>& stream, std::vector<uint8_t>* out) {
  static const int kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int kDistanceBase[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const int kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  static const int kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // Skips the two-byte zlib header unchecked. The trailing checksum is never read.
  Bits in(stream, 2);
  for (bool last = false; !last && !in.failed;) {
    last = in.bit() != 0;
    const uint32_t type = in.bits(2);
    if (type == 0) {
      // A stored block holds a 16-bit length, then its complement, which is read and ignored, then
      // that many raw bytes.
      in.to_byte();
      const uint32_t length = in.bits(16);
      in.bits(16);
      for (uint32_t i = 0; i < length && !in.failed; ++i) out->push_back(static_cast<uint8_t>(in.bits(8)));
      continue;
    }
    std::vector<int> lengths;
    // Fixed codes have 288 literal lengths, then 30 distance lengths of 5.
    size_t literals = 288;
    if (type == 1) {
      lengths.assign(288, 8);
      std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
      std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
      lengths.resize(288 + 30, 5);
    } else if (type == 2) {
      // A dynamic header gives the counts of literal codes (+257), distance codes (+1) and
      // code-length codes (+4). The code-length codes take 3 bits each, in kOrder's order.
      literals = in.bits(5) + 257;
      const size_t distances = in.bits(5) + 1, code_lengths = in.bits(4) + 4;
      std::vector<int> of_lengths(19);
      for (size_t i = 0; i < code_lengths; ++i) of_lengths[kOrder[i]] = static_cast<int>(in.bits(3));
      const Code lengths_code(of_lengths);
      while (lengths.size() < literals + distances && !in.failed) {
        const int symbol = lengths_code.decode(in);
        // Symbols 0 to 15 are lengths. 16 repeats the previous length 3 to 6 times, 17 writes 3 to
        // 10 zeros and 18 writes 11 to 138 zeros.
        if (symbol < 16) {
          lengths.push_back(symbol);
        } else if (symbol == 16 && !lengths.empty()) {
          lengths.insert(lengths.end(), 3 + in.bits(2), lengths.back());
        } else {
          lengths.insert(lengths.end(), symbol == 17 ? 3 + in.bits(3) : 11 + in.bits(7), 0);
        }
      }
      // A repeat that runs past the total makes the sizes differ, and the block is refused.
      if (lengths.size() != literals + distances) return false;
    } else {
      return false;
    }
    const Code literal(std::vector<int>(lengths.begin(), lengths.begin() + literals));
    const Code distance(std::vector<int>(lengths.begin() + literals, lengths.end()));
    // Literal symbol 256 ends the block, and each symbol above it starts a length and distance
    // pair.
    for (int symbol; !in.failed && (symbol = literal.decode(in)) != 256;) {
      if (symbol < 256) {
        out->push_back(static_cast<uint8_t>(symbol));
        continue;
      }
      if (symbol - 257 >= 29) return false;
      // Symbol 266 has base 13 and one extra bit, so it gives a length of 13 or 14.
      const size_t length = kLengthBase[symbol - 257] + in.bits(kLengthExtra[symbol - 257]);
      const int code = distance.decode(in);
      if (code < 0 || code >= 30) return false;
      const size_t back = kDistanceBase[code] + in.bits(kDistanceExtra[code]);
      const size_t at = out->size();
      // A distance that reaches before the first output byte means damage.
      if (back > at) return false;
      out->resize(at + length);
      // A copy may overlap what it makes: each byte comes from one made before it.
      uint8_t* bytes = out->data() + at;
      const uint8_t* from = bytes - back;
      // After "a", back 1 with length 4 writes "aaaa".
      for (size_t i = 0; i < length; ++i) bytes[i] = from[i];
    }
  }
  // out keeps whatever was decoded before a failure.
  return !in.failed;
}

// bytes must hold four bytes from at.
inline uint32_t big_endian(const std::string& bytes, size_t at) {
  return uint32_t{static_cast<uint8_t>(bytes[at])} << 24 | uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8 | static_cast<uint8_t>(bytes[at + 3]);
}

}  // namespace detail

// The picture of the PNG file's bytes, transparent parts over white.
inline Image read(const std::string& bytes) {
  Image image;
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    image.error = "no PNG signature";
    return image;
  }
  std::vector<uint8_t> stream;
  int depth = 0, colour = 0, interlace = 0;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which is left
  // unchecked. An incomplete chunk ends the walk, and all IDAT data is joined into one zlib
  // stream.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const uint32_t length = detail::big_endian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) break;
    if (type == "IHDR") {
      image.width = detail::big_endian(bytes, at + 8);
      image.height = detail::big_endian(bytes, at + 12);
      depth = bytes[at + 16];
      colour = bytes[at + 17];
      interlace = bytes[at + 20];
    }
    if (type == "IDAT") stream.insert(stream.end(), bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
    at += 12 + length;
  }
  // Colour type 6 is RGBA and 2 is RGB; any other type gets 0 channels and is refused.
  const size_t channels = colour == 6 ? 4 : colour == 2 ? 3 : 0;
  if (depth != 8 || channels == 0 || interlace != 0) {
    image.error = "not 8-bit RGB or RGBA without interlacing";
    return image;
  }
  const size_t stride = image.width * channels;
  std::vector<uint8_t> rows;
  rows.reserve((stride + 1) * image.height);
  // Each inflated row is a filter byte followed by stride bytes, so an RGBA picture 100 pixels
  // wide needs 401 bytes a row.
  if (!detail::inflate(stream, &rows) || rows.size() < (stride + 1) * image.height) {
    image.error = "a damaged image stream";
    return image;
  }
  // Raw pointers: the tests are not optimised, and a picture is millions of bytes.
  std::vector<uint8_t> lines(2 * stride);
  // line gets the row being unfiltered and above holds the previous one. above starts as zeros,
  // which is what the filters take as the row above the first.
  uint8_t *line = lines.data(), *above = lines.data() + stride;
  image.rgb.resize(size_t{image.width} * image.height * 3);
  uint8_t* rgb = image.rgb.data();
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = rows.data() + y * (stride + 1);
    for (size_t i = 0; i < stride; ++i) {
      // left is the same channel one pixel back, or 0 in the first pixel.
      const int left = i >= channels ? line[i - channels] : 0, up = above[i];
      int predicted = 0;
      switch (row[0]) {
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        // The average rounds down: left 5 and up 8 give 6.
        case 3: predicted = (left + up) / 2; break;
        case 4: {
          const int corner = i >= channels ? above[i - channels] : 0, guess = left + up - corner;
          const int from_left = std::abs(guess - left), from_up = std::abs(guess - up),
                    from_corner = std::abs(guess - corner);
          // Picks the neighbour nearest guess, with ties going to left, then up. Left 10, up 20
          // and corner 15 give guess 15 and distances 5, 5, 0, so corner wins.
          predicted = from_left <= from_up && from_left <= from_corner ? left : from_up <= from_corner ? up : corner;
          break;
        }
        // Filter 0, and any unknown filter byte, adds nothing.
        default: break;
      }
      // The sum wraps modulo 256.
      line[i] = static_cast<uint8_t>(row[1 + i] + predicted);
    }
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* pixel = &line[x * channels];
      const int alpha = channels == 4 ? pixel[3] : 255;
      // Blends over white: a value of 0 at alpha 128 gives 255 * 127 / 255 = 127.
      for (int c = 0; c < 3; ++c) *rgb++ = static_cast<uint8_t>((pixel[c] * alpha + 255 * (255 - alpha)) / 255);
    }
    // The swap makes this row the next row's above without copying.
    std::swap(line, above);
  }
  return image;
}

}  // namespace pngpixels
