// Notes with a place for the file's name (see notes.h).
#include "tools/notes.h"

#include "platform/codepage.h"
#include "platform/usertext.h"

namespace notes {

std::string Note::text() const {
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) text += (i == 0 ? "" : name) + pieces[i];
  return text;
}

std::vector<std::string> texts(const std::vector<Note>& notes) {
  std::vector<std::string> words;
  for (const Note& note : notes) words.push_back(note.text());
  return words;
}

std::string said(const Note& note, const std::string& whose) {
  return "note: " + whose + ": " + platform::in_users_writing(note.text(), CP_UTF8);
}

}  // namespace notes
