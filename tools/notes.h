// A note on a file converted (what the output keeps less of than the
// input gave) as it travels from where the conversion makes it to what
// says it: its words, with a place for the file's own name where a note
// quotes it (the title X-Y pairs give a spectrum, the comment of
// VELMARAN subfiles), made so where the note is made. A batch tells the
// notes of several files alike by their words alone, and says each with
// the name it quotes, never looking for that name in words said.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace notes {

struct Note {
  // A note that quotes no name of the file's: taken from its words as
  // they are, so that what makes such a note makes it as text.
  Note(std::string words) : pieces{std::move(words)} {}
  Note(const char* words) : pieces{words} {}
  // A note that quotes the file's own `name` between each two pieces.
  Note(std::vector<std::string> pieces, std::string name) : pieces(std::move(pieces)), name(std::move(name)) {}

  // What it says, in UTF-8, cut at each place the file's own name stands.
  std::vector<std::string> pieces;
  std::string name;

  // Its words with the name in its places, in UTF-8.
  std::string text() const;
};

// The words of each note, the names in their places.
std::vector<std::string> texts(const std::vector<Note>& notes);

// The note as said after the program's name: "note: WHOSE: WORDS", in the
// user's writing. WHOSE is the output for a single conversion, the input
// in a batch, or the files of a batch that got it alike (whose notes are
// then said with "NAME" in the places of their names).
std::string said(const Note& note, const std::string& whose);

}  // namespace notes
