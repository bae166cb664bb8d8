// Notes as records (see notes.h).
#include "tools/notes.h"

#include "platform/codepage.h"
#include "platform/usertext.h"

namespace notes {

namespace {

// The text cut at each place it quotes the name, alone or before a blank;
// the whole text where it quotes it nowhere.
std::vector<std::string> cut_at_name(const std::string& text, const std::string& name) {
  std::vector<std::string> pieces{""};
  size_t at = 0;
  for (size_t found; !name.empty() && (found = text.find("\"" + name, at)) != std::string::npos;) {
    const size_t after = found + 1 + name.size();
    const bool quoted = after < text.size() && (text[after] == '"' || text[after] == ' ');
    pieces.back() += text.substr(at, found + 1 - at);
    at = found + 1;
    if (!quoted) continue;
    pieces.emplace_back();
    at = after;
  }
  pieces.back() += text.substr(at);
  return pieces;
}

}  // namespace

Note note_of(const std::string& input, const std::string& output, const std::string& text,
             const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::vector<std::string> words = cut_at_name(text, name);
    if (words.size() > 1) return {input, output, std::move(words), name};
  }
  return {input, output, {text}, ""};
}

std::string said(const Note& note, const std::string& whose, const std::string& name) {
  std::string text = note.words.front();
  for (size_t i = 1; i < note.words.size(); ++i) text += name + note.words[i];
  return "note: " + whose + ": " + platform::in_users_writing(text, CP_UTF8);
}

}  // namespace notes
