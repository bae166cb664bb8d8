// The base64 decoder of the reader's `values` arrays: standard base64 with
// padding, white space allowed anywhere, decoded straight into the block
// that holds the numbers. Digits in a row are decoded sixteen at a time,
// with SSSE3 byte shuffles or with one table look-up per digit that yields
// its share of the group's bytes already in place, whichever this machine
// runs faster; everything else (white space, padding, the end, anything
// malformed) goes one character at a time. Called by the document model
// (document.cpp).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tmmintrin.h>

#include "components/gamlreader/document.h"

namespace gamlreader {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr signed char kSkip = -2;  // white space between base64 digits
constexpr signed char kPad = -3;
constexpr signed char kBad = -1;

struct Base64Table {
  signed char digit[256];
  constexpr Base64Table() : digit() {
    for (signed char& d : digit) d = kBad;
    for (int i = 0; i < 64; ++i) digit[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    digit[static_cast<unsigned char>(' ')] = digit[static_cast<unsigned char>('\t')] = kSkip;
    digit[static_cast<unsigned char>('\r')] = digit[static_cast<unsigned char>('\n')] = kSkip;
    digit[static_cast<unsigned char>('=')] = kPad;
  }
};
constexpr Base64Table kBase64;

// The bytes a digit contributes to its group of three, by its place among
// the four digits of the group, arranged so that OR-ing the four entries of
// a group gives its three bytes in memory order in the low 24 bits of a
// little-endian word. Anything that is not a digit sets bit 24.
constexpr uint32_t kNotADigit = 0x01000000;
struct GroupTables {
  uint32_t place[4][256];
  constexpr GroupTables() : place() {
    for (auto& table : place) {
      for (uint32_t& entry : table) entry = kNotADigit;
    }
    for (int c = 0; c < 256; ++c) {
      const int v = kBase64.digit[c];
      if (v < 0) continue;
      const uint32_t u = static_cast<uint32_t>(v);
      place[0][c] = u << 2;
      place[1][c] = u >> 4 | (u & 0xF) << 12;
      place[2][c] = (u >> 2) << 8 | (u & 3) << 22;
      place[3][c] = u << 16;
    }
  }
};
constexpr GroupTables kGroups;

inline uint32_t group_of(const unsigned char* at) {
  return kGroups.place[0][at[0]] | kGroups.place[1][at[1]] | kGroups.place[2][at[2]] | kGroups.place[3][at[3]];
}

// Writes a group's three bytes, and one more byte that the next group
// overwrites or that lies inside the caller's spare room.
inline void store_group(uint32_t group, unsigned char* out) { std::memcpy(out, &group, sizeof group); }

// Sixteen digits at a time while they last and the block has room for
// sixteen bytes (twelve are kept). A digit's class comes from its two
// nibbles: it is a digit exactly when the classes of its high and low
// nibble share no bit. Its value is the character plus an offset chosen by
// its high nibble ('/' sets itself apart from '+'); the values are then
// joined in pairs, the pairs in fours, and the three bytes of each group
// gathered in memory order.
__attribute__((target("ssse3"))) void decode_runs_ssse3(const unsigned char** at, const unsigned char* end,
                                                         unsigned char** out, const unsigned char* out_end) {
  const __m128i low_classes = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i high_classes = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                             0x10, 0x10, 0x10, 0x10);
  const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i in_order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const unsigned char* in = *at;
  unsigned char* put = *out;
  while (end - in >= 16 && out_end - put >= 16) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
    const __m128i low = _mm_and_si128(text, nibble);
    const __m128i shared = _mm_and_si128(_mm_shuffle_epi8(low_classes, low), _mm_shuffle_epi8(high_classes, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(shared, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
    const __m128i values = _mm_add_epi8(text, _mm_shuffle_epi8(offsets, _mm_add_epi8(slash, high)));
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(put), _mm_shuffle_epi8(groups, in_order));
    in += 16;
    put += 12;
  }
  *at = in;
  *out = put;
}

bool processor_has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// The shortest of a few decodings of `text` the given way, in nanoseconds.
int64_t quickest_decoding(const std::string& text, Base64Runs runs) {
  std::vector<unsigned char> bytes(text.size() / 4 * 3);
  int64_t quickest = INT64_MAX;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    decode_base64(text.data(), text.size(), bytes.data(), bytes.size(), runs);
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    quickest = std::min<int64_t>(quickest, took.count());
  }
  return quickest;
}

// On a processor that runs them, the shuffles decode several times faster
// than the table; under user-mode emulation (a 32-bit program on a kernel
// without 32-bit support runs under qemu-i386) each shuffle is a call into
// the emulator and the table is several times faster. Which holds is found
// by decoding one text both ways.
bool shuffles_are_faster() {
  static const bool faster = [] {
    if (!processor_has_ssse3()) return false;
    std::string text(16384, 'A');
    for (size_t i = 0; i < text.size(); ++i) text[i] = kAlphabet[(i * 37) % 64];
    return quickest_decoding(text, Base64Runs::kShuffles) < quickest_decoding(text, Base64Runs::kTable);
  }();
  return faster;
}

bool uses_shuffles(Base64Runs runs) {
  switch (runs) {
    case Base64Runs::kShuffles: return processor_has_ssse3();
    case Base64Runs::kFastest: return shuffles_are_faster();
    case Base64Runs::kTable: break;
  }
  return false;
}

// Whole groups of four digits in a row from *at on, each into its three
// bytes at *out, while `end` has them and no store would pass `out_end` (a
// store writes a little past its bytes); stops before the first group that
// is not four digits. The digits of each store are read before it, and no
// store reaches the digits after them, so that the bytes may overwrite the
// digits they come from when they start no later than those.
//
// A load spends about half its time here. Under user-mode emulation a loop
// whose code runs on into a second page costs the emulator a look-up on
// every turn, as it does not chain code across pages: a build that placed
// this loop so decoded some 1.6 times as slowly. The function starts a page,
// wherever the rest of the module falls.
__attribute__((aligned(4096))) void decode_runs(const unsigned char** at, const unsigned char* end,
                                                unsigned char** out, const unsigned char* out_end, bool shuffles) {
  if (shuffles) decode_runs_ssse3(at, end, out, out_end);
  const unsigned char* in = *at;
  unsigned char* put = *out;
  for (; end - in >= 16 && out_end - put >= 13; in += 16, put += 12) {
    const uint32_t a = group_of(in), b = group_of(in + 4), c = group_of(in + 8), d = group_of(in + 12);
    if ((a | b | c | d) >= kNotADigit) break;
    store_group(a, put);
    store_group(b, put + 3);
    store_group(c, put + 6);
    store_group(d, put + 9);
  }
  while (end - in >= 4 && out_end - put >= 4) {
    const uint32_t one = group_of(in);
    if (one >= kNotADigit) break;
    store_group(one, put);
    in += 4;
    put += 3;
  }
  *at = in;
  *out = put;
}

}  // namespace

bool decode_base64(const char* text, size_t length, unsigned char* out, size_t size) {
  return decode_base64(text, length, out, size, Base64Runs::kFastest);
}

bool decode_base64(const char* text, size_t length, unsigned char* out, size_t size, Base64Runs runs) {
  const bool shuffles = uses_shuffles(runs);
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = at + length;
  unsigned char* const out_end = out + size;
  uint32_t group = 0;
  int digits = 0;
  int pads = 0;
  while (at < end) {
    if (digits == 0 && pads == 0) {  // the common case: digits in a row
      decode_runs(&at, end, &out, out_end, shuffles);
      if (at == end) break;
    }
    const signed char digit = kBase64.digit[*at++];
    if (digit == kSkip) continue;
    if (digit == kPad) {
      if (digits < 2 || digits + pads >= 4) return false;
      if (digits + ++pads < 4) continue;
      const int bytes = digits - 1;
      if (out_end - out < bytes) return false;
      *out++ = static_cast<unsigned char>(digits == 2 ? group >> 4 : group >> 10);
      if (digits == 3) *out++ = static_cast<unsigned char>(group >> 2);
      continue;
    }
    if (digit == kBad || pads > 0) return false;
    group = group << 6 | static_cast<uint32_t>(digit);
    if (++digits == 4) {
      if (out_end - out < 3) return false;
      *out++ = static_cast<unsigned char>(group >> 16);
      *out++ = static_cast<unsigned char>(group >> 8);
      *out++ = static_cast<unsigned char>(group);
      group = 0;
      digits = 0;
    }
  }
  return (digits + pads == 0 || digits + pads == 4) && out == out_end;
}

namespace {

// `groups` groups of three bytes at `bytes` written back as their four
// digits each at `digits`, which starts no earlier than the bytes: last
// group first, so that no group's bytes are overwritten before they are
// read.
void encode_groups_back(const unsigned char* bytes, size_t groups, char* digits) {
  for (size_t i = groups; i-- > 0;) {
    const unsigned char* from = bytes + 3 * i;
    const uint32_t group = uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
    char* to = digits + 4 * i;
    to[0] = kAlphabet[group >> 18];
    to[1] = kAlphabet[group >> 12 & 63];
    to[2] = kAlphabet[group >> 6 & 63];
    to[3] = kAlphabet[group & 63];
  }
}

}  // namespace

// The groups before the last are decoded straight over their digits; the
// last, which may hold padding, the careful way. Should a group prove not
// to be four digits, the groups decoded before it are written back as the
// digits they were: those are the only bytes of the text that changed.
bool decode_base64_over_digits(char* text, size_t length, unsigned char* out, size_t size, Base64Runs runs) {
  if (length != (size + 2) / 3 * 4) return false;
  if (length == 0) return true;
  const size_t before_last = length / 4 - 1;
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  unsigned char* put = out;
  decode_runs(&at, at + 4 * before_last, &put, out + 3 * before_last + 1, uses_shuffles(runs));
  const auto decoded = static_cast<size_t>(at - reinterpret_cast<const unsigned char*>(text)) / 4;
  if (decoded == before_last &&
      decode_base64(text + 4 * before_last, 4, out + 3 * before_last, size - 3 * before_last, runs)) {
    return true;
  }
  encode_groups_back(out, decoded, text);
  return false;
}

}  // namespace gamlreader
