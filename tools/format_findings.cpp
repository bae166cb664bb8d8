/*
 * Tells what an input looks like from its name's ending and its first bytes, and, for native and
 * VELMARAN files, whether their own header or directory claims more bytes than the file holds.
 * start_of is the one reader: it opens the file, takes its size and a bounded prefix, and every
 * check works on that Start rather than on the file. looks_like reads 4096 bytes and tries the
 * native mark first, then JCAMP-DX by ending or content, VELMARAN by ending only, then XML.
 * layout_findings reads again only as much as that format's header and directory need, and returns
 * a clause built by cut_short, or empty.
 */
#include "tools/format_findings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "apcomlib/exchange/exchange.h"
#include "apcomlib/files/files.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "tools/endings.h"

namespace format_findings {

namespace {

// What is looked at of a text to tell JCAMP-DX by: its first lines.
constexpr size_t kJcampStart = 4096;

// The file's size and its first `most` bytes (fewer where it is shorter).
struct Start {
  // False where the file could not be opened, sized or read; bytes is then empty.
  bool read = false;
  uint64_t size = 0;
  std::string bytes;
};

Start start_of(const std::string& path, size_t most) {
  Start start;
  // Sharing write access lets a file that another program still holds open for writing be looked
  // at.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return start;
  DWORD high = 0;
  // Cleared first because GetFileSize returns 0xFFFFFFFF both on failure and for a size whose low
  // word is that value; only the last error tells the two apart.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(file, &high);
  start.size = (static_cast<uint64_t>(high) << 32) | low;
  // At most `most` bytes: asking 4096 of a 10000-byte file reads 4096, and size stays 10000.
  start.bytes.resize(static_cast<size_t>(std::min<uint64_t>(most, start.size)));
  DWORD got = 0;
  start.read = (low != 0xFFFFFFFF || GetLastError() == ERROR_SUCCESS) &&
               (start.bytes.empty() ||
                ReadFile(file, start.bytes.data(), static_cast<DWORD>(start.bytes.size()), &got, nullptr) != 0);
  // A file cut while it is looked at holds what was read of it.
  if (start.read && got < start.bytes.size()) start.size = got;
  // On a failed read got stays 0, so bytes ends up empty; on success it is trimmed to what
  // arrived.
  start.bytes.resize(got);
  CloseHandle(file);
  return start;
}

// A label as JCAMP-DX compares it: without blanks, hyphens, slashes and
// underscores, in capitals.
std::string label_of(const std::string& line) {
  std::string label;
  // Without an '=', find gives npos and the whole line is the label. strchr also matches the
  // terminating zero, so NUL bytes are dropped as well. Example: "##JCAMP-DX= 4.24" and
  // "##jcamp_dx=" both give "##JCAMPDX".
  for (char c : line.substr(0, line.find('='))) {
    if (std::strchr(" \t-/_\\$", c) == nullptr) label += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return label;
}

// Labelled records from the first line that is not blank or a "$$"
// comment, one of which names the version of JCAMP-DX. Lines end at LF, CR
// LF or CR alone, as the reader reads them.
bool opens_as_jcamp(const std::string& text) {
  bool records = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Only the one break found is passed over; with CR LF the LF then makes an empty line, which
    // is skipped as blank below.
    at = end + 1;
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    // "$$" comments are skipped only before the first record; after it every line is checked for
    // the version label.
    if (!records && line.rfind("$$", 0) == 0) continue;
    // The first line that counts must open a record; any other text there means the file is not
    // JCAMP-DX.
    if (line.rfind("##", 0) != 0 && !records) return false;
    records = true;
    // The label may stand on any record within the bytes given, here the first 4096 of the file;
    // one past them is not seen.
    if (label_of(line) == "##JCAMPDX") return true;
  }
  return false;
}

bool opens_as_xml(const std::string& text) {
  size_t at = 0;
  // Skips a UTF-8 or UTF-16 byte order mark; the three marks differ in their first byte, so at
  // most one matches.
  for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    if (text.rfind(mark, 0) == 0) at = std::strlen(mark);
  }
  // UTF-16 puts a zero byte beside each character of ASCII.
  while (at < text.size() && (text[at] == '\0' || std::strchr(" \t\r\n", text[at]) != nullptr)) ++at;
  // Example: the bytes FF FE 3C 00 pass the mark and reach '<', so this is XML; empty text never
  // is.
  return at < text.size() && text[at] == '<';
}

// bytes(1) gives "1 byte", bytes(0) "0 bytes".
std::string bytes(uint64_t count) { return std::to_string(count) + " byte" + (count == 1 ? "" : "s"); }

std::string cut_short(uint64_t size, const std::string& needs) {
  return "it is cut short: it holds " + bytes(size) + ", and " + needs;
}

std::string velmaran_findings(const Start& start) {
  // Both the flag byte and the version byte read below need the first two bytes.
  if (start.size < 2) return cut_short(start.size, "a VELMARAN file's header alone takes 256 or 512");
  const auto version = static_cast<uint8_t>(start.bytes[1]);
  if (version != AP63_VERSION_NEW && version != AP63_VERSION_OLD)
    return "its second byte is not the K or M that a VELMARAN header holds there";
  if ((static_cast<uint8_t>(start.bytes[0]) & AP63_FLAG_REFUSED) != 0)
    return "its first byte has the flag 0x80 set, which marks a VELMARAN file not to be read";
  if (version == AP63_VERSION_OLD) {
    if (start.size < sizeof(AP63_OLDHEADER))
      return cut_short(start.size,
                       "a VELMARAN header of the old form (M) alone takes " + bytes(sizeof(AP63_OLDHEADER)));
    AP63_OLDHEADER header;
    std::memcpy(&header, start.bytes.data(), sizeof header);
    const float points = header.points;
    // A count that is negative, NaN (every comparison with it is false) or too large for 32 bits
    // gives no finding, since no length can be worked out from it.
    if (!(points >= 0 && points < 4294967296.0f)) return "";
    // Four bytes per point after the header: 1000 points need the header plus 4000 bytes.
    const uint64_t needs = sizeof header + 4 * static_cast<uint64_t>(points);
    if (needs <= start.size) return "";
    return cut_short(start.size,
                     "its header's " + std::to_string(static_cast<uint64_t>(points)) + " points take " + bytes(needs));
  }
  if (start.size < sizeof(AP63_HEADER))
    return cut_short(start.size, "a VELMARAN header alone takes " + bytes(sizeof(AP63_HEADER)));
  AP63_HEADER header;
  std::memcpy(&header, start.bytes.data(), sizeof header);
  // Each subfile takes its own subheader and 4 bytes per point, summed in 64 bits: 2 subfiles of
  // 100 points need the header plus 2 × (subheader + 400) bytes.
  const uint64_t needs = sizeof header + static_cast<uint64_t>(header.subfiles) *
                                             (sizeof(AP63_SUBHEADER) + 4 * static_cast<uint64_t>(header.points));
  if (needs <= start.size) return "";
  return cut_short(start.size, "its header's " + std::to_string(header.subfiles) + " subfile" +
                                   (header.subfiles == 1 ? "" : "s") + " of " + std::to_string(header.points) +
                                   " points take " + bytes(needs));
}

std::string native_findings(const Start& start) {
  if (start.size < sizeof(AP20_FILEHEADER))
    return cut_short(start.size, "a native file's header alone takes " + bytes(sizeof(AP20_FILEHEADER)));
  AP20_FILEHEADER header;
  std::memcpy(&header, start.bytes.data(), sizeof header);
  // The directory's blocks of AP20_ENTRIES_PER_BLOCK entries follow the header, and all of it must
  // lie within the file.
  const uint64_t directory_end =
      sizeof header + static_cast<uint64_t>(header.blocks) * AP20_ENTRIES_PER_BLOCK * sizeof(AP20_DIRENTRY);
  if (directory_end > start.size) return cut_short(start.size, "its header and directory take " + bytes(directory_end));
  uint64_t sections_end = 0;
  // The size check above ensures that bytes holds the header, since start_of lowers size to what
  // was read. Entries are capped by the header's count and by whole entries read, so a count past
  // the bytes held is not followed.
  const size_t entries = std::min<size_t>(header.count, (start.bytes.size() - sizeof header) / sizeof(AP20_DIRENTRY));
  for (size_t index = 0; index < entries; ++index) {
    AP20_DIRENTRY entry;
    std::memcpy(&entry, start.bytes.data() + sizeof header + index * sizeof entry, sizeof entry);
    // Free or zero-length entries name no bytes. Others push the end out to offset + length:
    // offset 1000 and length 500 end at 1500, and a 1200-byte file falls short of that.
    if (entry.type != AP20_SECTION_FREE && entry.length != 0)
      sections_end = std::max(sections_end, static_cast<uint64_t>(entry.offset) + entry.length);
  }
  if (sections_end <= start.size) return "";
  return cut_short(start.size, "its directory names sections up to byte " + std::to_string(sections_end));
}

}  // namespace

Looks looks_like(const std::string& named, const std::string& path) {
  const Start start = start_of(path, kJcampStart);
  // Only a file that was read and holds 0 bytes is empty; an unreadable one also has size 0 but
  // goes on to be judged by its name.
  if (start.read && start.size == 0) return Looks::empty;
  // The native mark wins over any ending: a file named ".jdx" that starts with it is taken as
  // native.
  if (start.bytes.size() >= AP20_MAGIC_LENGTH && std::memcmp(start.bytes.data(), AP20_MAGIC, AP20_MAGIC_LENGTH) == 0)
    return Looks::native;
  const conversion::TakenFor by_name = conversion::taken_for(named);
  if (by_name == conversion::TakenFor::jcamp || opens_as_jcamp(start.bytes)) return Looks::jcamp;
  // VELMARAN is told by its ending alone; its bytes are not tested here.
  if (by_name == conversion::TakenFor::velmaran) return Looks::velmaran;
  return opens_as_xml(start.bytes) ? Looks::xml : Looks::other;
}

std::string layout_findings(const std::string& path, Looks looks) {
  if (looks != Looks::velmaran && looks != Looks::native) return "";
  // The largest directory a header can name, so that a single read takes the header and the whole
  // directory.
  constexpr size_t kDirectoryBytes = AP20_MAX_BLOCKS * AP20_ENTRIES_PER_BLOCK * sizeof(AP20_DIRENTRY);
  const Start start =
      start_of(path, looks == Looks::velmaran ? sizeof(AP63_HEADER) : sizeof(AP20_FILEHEADER) + kDirectoryBytes);
  // A file that could not be read tells nothing of its layout; its reader says why.
  if (!start.read) return "";
  return looks == Looks::velmaran ? velmaran_findings(start) : native_findings(start);
}

}  // namespace format_findings
