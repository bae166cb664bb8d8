// A note on a file converted (what the output keeps less of than the
// input gave) as it travels from the conversion to what says it: a
// record of the input and the output, and of the words with the file's
// own name set apart, so that a batch tells the notes of several files
// alike by their words alone and says them from the records, never from
// lines already said.
#pragma once
#include <string>
#include <vector>

namespace notes {

struct Note {
  std::string input;   // as the user gave it
  std::string output;  // as the user gave it, or as the batch named it
  // What it says, in UTF-8, cut at each place the file's own name stands
  // (the title X-Y pairs give a spectrum, the comment of VELMARAN
  // subfiles): `name` stands between each two pieces.
  std::vector<std::string> words;
  std::string name;
};

// The note of the text a conversion gave, with the first of `names` that
// it quotes (alone, or before a number: "NAME 001") set apart.
Note note_of(const std::string& input, const std::string& output, const std::string& text,
             const std::vector<std::string>& names);

// The note as said after the program's name: "note: WHOSE: WORDS", `name`
// in the places of the file's own, the words in the user's writing. WHOSE
// is the output for a single conversion, the input in a batch, or the
// files of a batch that got it alike.
std::string said(const Note& note, const std::string& whose, const std::string& name);

}  // namespace notes
