// JCAMP-DX link files: a link block ("##DATA TYPE=LINK") and the blocks it
// links, each a spectrum. The reader (ap23_read.cpp) hands a file whose
// first block links others to ap23_read_linked, which reads each block as
// a file of one block is read; the command line writes a group as a link
// file through ap23_WriteLinked, each member's block as ap23_Write writes
// a spectrum.
#include <string>
#include <vector>

#include "exchange/ap23_internal.h"
#include "exchange/exchange.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "util/util.h"

// The spectra of the blocks a link block links, each from its "##TITLE" to
// its "##END", up to the link's own "##END": one spectrum as it is, several
// as a list in file order. Blocks without a spectrum (peaks, a structure)
// are left out with a note; a block that fails fails the read. A date or a
// factor the link block states is its own, not its blocks': each block
// states what it is read by, and one without a date is undated. So it is
// left out, with a note.
AP_OBJECT* ap23_read_linked(ap23_Lines* lines, AP20_FILE* file, std::string* pending,
                            const ap23_ReadState& link_block) {
  const ap23_Rules& rules = link_block.rules;
  std::vector<AP7_SPECTRUM*> spectra;
  std::vector<std::string> notes;
  for (const std::string& record : link_block.linked_values)
    notes.push_back(record + ", in the link block, applies to none of the blocks it links, so it is left out");
  std::string problem;
  uint16_t error = 0;
  uint32_t peaks_line = 0;
  for (uint32_t block = 1; !pending->empty() && problem.empty(); ++block) {
    const std::string named = "block " + std::to_string(block) + " (line " + std::to_string(lines->number()) + ")";
    ap23_ReadState state(rules);
    ap23_BlockEnd end = ap23_BlockEnd::file_end;
    AP7_SPECTRUM* spectrum = ap23_read_block(lines, &state, pending, &end);
    if (state.error != 0) error = state.error;
    for (const std::string& note : state.notes) notes.push_back(named + ": " + note);
    if (spectrum != nullptr) {
      spectra.push_back(spectrum);
    } else if (end == ap23_BlockEnd::no_table) {
      if (peaks_line == 0) peaks_line = state.peaks_line;
      notes.push_back(named + " is left out: " + state.problem);
    } else {
      problem = named + ": " + (end == ap23_BlockEnd::link ? "it links blocks itself" : state.problem);
      break;
    }
    // Between blocks: the next block's title, or the link's end.
    for (std::string line; pending->empty() && lines->next(&line);) {
      if (!ap23_holds_label(line)) continue;
      const std::string label = ap23_label(line);
      if (_stricmp(label.c_str(), "##END") == 0) break;
      if (ap23_matches(label, "##TITLE")) {
        *pending = std::move(line);
      } else {
        problem = "line " + std::to_string(lines->number()) + " holds " + ap23_label_as_written(line) +
                  " where the next block's ##TITLE or the link's ##END was due";
      }
      break;
    }
  }
  if (problem.empty() && spectra.empty()) {
    problem = peaks_line != 0 ? "it links peak tables (the first at line " + std::to_string(peaks_line) +
                                    "), lists of peaks, and no spectrum"
                              : "it links no block that holds a spectrum";
  }
  if (!problem.empty() && error == 0) error = AP20_ERROR_DAMAGED;
  ap23_report(file, *lines, error, notes, problem, problem.empty());
  if (!problem.empty()) {
    for (AP7_SPECTRUM* spectrum : spectra) ap7a_Delete(spectrum, nullptr);
    return nullptr;
  }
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
