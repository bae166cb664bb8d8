// The user's locale as a test sets it: LANG alone, with every variable that
// would stand before it (LC_ALL, LC_MESSAGES, LANGUAGE...) unset, so that
// the locale the tests are run under (LC_ALL=C.UTF-8, say) does not choose
// for them. The environment is put back when the object goes.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class UserLocale {
 public:
  // With `lang` null, no locale is set at all.
  explicit UserLocale(const char* lang = nullptr) {
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                             "LC_MONETARY", "LC_MESSAGES"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    set(lang);
  }
  ~UserLocale() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;

  void set(const char* lang) {
    if (lang != nullptr) {
      setenv("LANG", lang, 1);
    } else {
      unsetenv("LANG");
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
