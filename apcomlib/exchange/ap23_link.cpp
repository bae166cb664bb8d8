// JCAMP-DX files of several blocks: a link block ("##DATA TYPE=LINK") and
// the blocks it links, each a spectrum, and, read as written, blocks one
// after another without a link. The reader (ap23_read.cpp) reads a file
// through ap23_read_blocks, each block as ap23_read_block reads it; the
// command line writes a group as a link file through ap23_WriteLinked,
// each member's block as ap23_Write writes a spectrum.
#include <optional>
#include <string>
#include <vector>

#include "exchange/ap23_reading.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "util/util.h"

namespace {

// A note of a block (numbered from 1), or of the file (0); or why a block
// is left out.
struct ap23_Said {
  size_t block;
  std::string text;
  bool left_out;
};

// What a file's blocks give, read one after another. A block without a
// spectrum (peaks, a structure) is left out, with a note, where another
// gives one; a block that fails fails the read.
struct ap23_Blocks {
  explicit ap23_Blocks(const ap23_Rules& reading) : rules(reading) {}
  ap23_Rules rules;
  std::vector<AP7_SPECTRUM*> spectra;
  std::vector<std::string> names;  // of each block: "block 2 (line 13)"
  std::vector<ap23_Said> said;
  std::string first_left_out;  // why the first block left out gives no spectrum
  bool linked = false;
  uint32_t peaks_line = 0;
  uint16_t error = 0;
  bool failed = false;  // a block failed, or the file: `problem` says why, where its reader could tell
  std::string problem;
};

// What ends the lines between blocks.
enum class ap23_Between { block, link_end, file_end, stray_label };

// The lines after a block's "##END", up to the next block's "##TITLE",
// which goes to `pending`: lines without a label are passed over, and so,
// read as written, are the records of a program's own and, outside a
// link, an "##END" that closes nothing. In a link, an "##END" closes it.
ap23_Between ap23_between(ap23_Lines* lines, const ap23_Rules& rules, bool in_link, std::string* pending) {
  for (std::string line; lines->next(&line);) {
    if (!ap23_holds_label(line) || ap23_private_label(rules, line)) continue;
    const std::string label = ap23_label(line);
    if (_stricmp(label.c_str(), "##END") == 0) {
      if (in_link) return ap23_Between::link_end;
      continue;
    }
    *pending = std::move(line);
    return ap23_matches(label, "##TITLE") ? ap23_Between::block : ap23_Between::stray_label;
  }
  return ap23_Between::file_end;
}

std::string ap23_blocks_text(double count) {
  return ap23_x_text(count) + (count == 1 ? " block" : " blocks");
}

// A link's blocks, read as written, against its ##BLOCKS and its own
// "##END": a link that the file ends in before the blocks it states is
// cut short, and refused; one whose count differs, or that the file ends
// without its "##END", is said.
void ap23_check_link(const ap23_ReadState& link_block, size_t held, bool closed, uint32_t last_line,
                     ap23_Blocks* blocks) {
  const std::optional<ap23_Restated>& stated = link_block.blocks_stated;
  if (stated && stated->value != static_cast<double>(held)) {
    const std::string says = stated->record + " says the link holds " + ap23_blocks_text(stated->value);
    if (!closed && static_cast<double>(held) < stated->value) {
      blocks->problem = says + ", and the file ends at line " + std::to_string(last_line) + " after " +
                        std::to_string(held) + ", without the link's ##END: it is cut short";
      blocks->failed = true;
      return;
    }
    blocks->said.push_back({0, says + ", where it holds " + std::to_string(held), false});
  }
  if (!closed) {
    blocks->said.push_back({0, "the file ends at line " + std::to_string(last_line) + ", after the link's " +
                                   ap23_blocks_text(static_cast<double>(held)) + ", without the ##END that closes it",
                            false});
  }
}

// The blocks from the one whose first line is `pending` on: in a link
// (`link_block` given), to its "##END"; else the file's first block, the
// link it opens with its blocks, and, where the rules read every block,
// each after it to the file's end. A date or a factor the link block
// states is its own, not its blocks': each block states what it is read
// by, and one without a date is undated. So it is left out, with a note.
void ap23_read_sequence(ap23_Lines* lines, std::string* pending, const ap23_ReadState* link_block,
                        ap23_Blocks* blocks) {
  const ap23_Rules& rules = blocks->rules;
  size_t held = 0;
  ap23_Between next = ap23_Between::block;
  while (next == ap23_Between::block && !blocks->failed) {
    const size_t number = blocks->names.size() + 1;
    const std::string named = "block " + std::to_string(number) + " (line " + std::to_string(lines->number()) + ")";
    ap23_ReadState state(rules);
    ap23_BlockEnd end = ap23_BlockEnd::file_end;
    AP7_SPECTRUM* spectrum = ap23_read_block(lines, &state, pending, &end);
    if (end == ap23_BlockEnd::link && link_block == nullptr) {
      // A link block is no block of its own: it names those that follow,
      // and its units and numbers are none of theirs.
      blocks->linked = true;
      for (const std::string& record : state.linked_values) {
        blocks->said.push_back(
            {0, record + ", in the link block, applies to none of the blocks it links, so it is left out", false});
      }
      if (rules.every_block_read) {
        for (const std::string& note : state.notes) blocks->said.push_back({0, note, false});
      }
      ap23_read_sequence(lines, pending, &state, blocks);
    } else {
      blocks->names.push_back(named);
      ++held;
      if (state.error != 0) blocks->error = state.error;
      for (const std::string& note : state.notes) blocks->said.push_back({number, note, false});
      if (spectrum != nullptr) {
        blocks->spectra.push_back(spectrum);
      } else if (end == ap23_BlockEnd::no_table) {
        if (blocks->peaks_line == 0) blocks->peaks_line = state.peaks_line;
        if (blocks->first_left_out.empty()) blocks->first_left_out = state.problem;
        blocks->said.push_back({number, state.problem, true});
      } else {
        const std::string why = end == ap23_BlockEnd::link ? "it links blocks itself" : state.problem;
        blocks->problem = link_block != nullptr || number > 1 ? named + ": " + why : why;
        blocks->failed = true;
      }
    }
    if (blocks->failed || (link_block == nullptr && !rules.every_block_read)) return;
    next = ap23_between(lines, rules, link_block != nullptr, pending);
    if (next == ap23_Between::stray_label) {
      blocks->problem = "line " + std::to_string(lines->number()) + " holds " + ap23_label_as_written(*pending) +
                        (link_block != nullptr ? " where the next block's ##TITLE or the link's ##END was due"
                                               : " where the next block's ##TITLE or the file's end was due");
      blocks->failed = true;
    }
  }
  if (link_block != nullptr && !blocks->failed && rules.every_block_read)
    ap23_check_link(*link_block, held, next == ap23_Between::link_end, lines->number(), blocks);
}

// The spectra read, one as it is, several as a list in file order; null
// where there are none or a block failed.
AP_OBJECT* ap23_spectra_of(const std::vector<AP7_SPECTRUM*>& spectra) {
  if (spectra.size() == 1) return reinterpret_cast<AP_OBJECT*>(spectra.front());
  AP40_LLIST* list = ap40_New_LLIST(nullptr, AP40_NO_KEY);
  size_t added = 0;
  while (list != nullptr && added < spectra.size() &&
         ap40_Add_LLIST(list, reinterpret_cast<AP_OBJECT*>(spectra[added])) != AP40_NO_INDEX)
    ++added;
  if (list != nullptr && added == spectra.size()) return &list->head;
  // The list takes the members it holds with it.
  if (list != nullptr) ap40_Destroy_LLIST(list, nullptr, 1);
  for (size_t i = added; i < spectra.size(); ++i) ap7a_Delete(spectra[i], nullptr);
  return nullptr;
}

}  // namespace

AP_OBJECT* ap23_read_blocks(ap23_Lines* lines, AP20_FILE* file, std::string* pending, const ap23_Rules& rules) {
  ap23_Blocks blocks(rules);
  ap23_read_sequence(lines, pending, nullptr, &blocks);
  // A file of one block says what its reader found in its own words; the
  // blocks of several are each named.
  const bool several = blocks.linked || blocks.names.size() > 1;
  std::vector<std::string> notes;
  for (const ap23_Said& said : blocks.said) {
    if (said.block == 0 || !several) {
      if (!said.left_out) notes.push_back(said.text);
      continue;
    }
    const std::string& named = blocks.names[said.block - 1];
    notes.push_back(said.left_out ? named + " is left out: " + said.text : named + ": " + said.text);
  }
  if (!blocks.failed && blocks.spectra.empty()) {
    blocks.failed = true;
    if (!blocks.linked) {
      blocks.problem = blocks.first_left_out;
    } else if (blocks.peaks_line != 0) {
      blocks.problem = "it links peak tables (the first at line " + std::to_string(blocks.peaks_line) +
                       "), lists of peaks, and no spectrum";
    } else {
      blocks.problem = "it links no block that holds a spectrum";
    }
  }
  const bool read = !blocks.failed;
  // A refused file is damaged where no reader's error word says more; a
  // file of one block that its reader failed keeps the word it gave.
  if (!read && blocks.error == 0 && (several || !blocks.spectra.empty())) blocks.error = AP20_ERROR_DAMAGED;
  ap23_report(file, *lines, blocks.error, notes, blocks.problem, read);
  if (!read) {
    for (AP7_SPECTRUM* spectrum : blocks.spectra) ap7a_Delete(spectrum, nullptr);
    return nullptr;
  }
  return ap23_spectra_of(blocks.spectra);
}

uint16_t ap23_WriteLinked(AP_OBJECT* format, AP7_SPECTRUM* const* spectra, uint32_t count, const char* title) {
  std::vector<ap23_WriteFrame> frames(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ap23_frame(format, reinterpret_cast<AP_OBJECT*>(spectra[i]), &frames[i])) return 0;
    frames[i].block = i + 1;
  }
  AP20_FILE* file = ap23_file(format);
  if (count == 0 || !ap20_Seek(file, 0, FILE_BEGIN) ||
      !ap23_put_record(file, "##TITLE", std::string(title).substr(0, kTitleInLine)) ||
      !ap23_put_record(file, "##JCAMP-DX", "5.01") || !ap23_put_record(file, "##DATA TYPE", "LINK") ||
      !ap23_put_record(file, "##BLOCKS", ap23_integer(static_cast<int32_t>(count))))
    return 0;
  for (const ap23_WriteFrame& frame : frames) {
    if (!ap23_put_opening(frame, 1.0f) || !ap23_put_axes(frame) || !ap23_put_table(frame) ||
        !ap23_put_record(file, "##END", ""))
      return 0;
  }
  return ap23_put_record(file, "##END", "") ? 1 : 0;
}
