/*
 * Checks the history and comment texts of a spectrum through its messages and the ap7d helpers:
 * appending and replacing them, handing them out, finding a keyword's value in the history, adding
 * a login user line from a host settings object, and adding a dated step line. SpectrumTexts gives
 * each test a fresh spectrum and checks in TearDown that it is destroyed once. HostObject values
 * play the host's settings, display and item objects; a dispatcher registered for their two
 * classes answers their parameter queries and records the begin, set and end calls made on them.
 * The UseLogin setting and the resource modules holding the labels are set per test before the
 * call under test.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spectrum/spectrum_fixture.h"

namespace {

using namespace spectrumtest;

class SpectrumTexts : public SpectrumTest {
 protected:
  void SetUp() override {
    SpectrumTest::SetUp();
    spectrum_ = make(2);
  }
  // destroy must return 1, so a test that swaps a text object out of spectrum_ has to put it back
  // before it ends.
  void TearDown() override {
    EXPECT_EQ(destroy(spectrum_), 1u);
    SpectrumTest::TearDown();
  }

  std::string history() { return text_of(spectrum_->history); }
  std::string comment() { return text_of(spectrum_->comment); }

  AP7_SPECTRUM* spectrum_ = nullptr;
};

// send takes a mutable pointer, so the cast lets literals and c_str() be passed.
uint32_t send_text(uint16_t message, AP7_SPECTRUM* spectrum, const char* text) {
  return send(message, spectrum, const_cast<char*>(text));
}

// ---------------------------------------------------------------------------
// Append, read, replace

TEST_F(SpectrumTexts, AppendsJoinWithoutASeparator) {
  // Appends are joined verbatim: the "\r\n" is kept only because the caller supplied it.
  EXPECT_EQ(send_text(AP7_MSG_ADD_HISTORY, spectrum_, "first\r\n"), 1u);
  EXPECT_EQ(send_text(AP7_MSG_ADD_HISTORY, spectrum_, "second"), 1u);
  EXPECT_EQ(history(), "first\r\nsecond");
  EXPECT_EQ(send_text(AP7_MSG_ADD_COMMENT, spectrum_, "note"), 1u);
  EXPECT_EQ(comment(), "note");
}

TEST_F(SpectrumTexts, AnEmptyAppendSucceedsAndChangesNothing) {
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, "kept");
  // An empty append still reports success.
  EXPECT_EQ(send_text(AP7_MSG_ADD_HISTORY, spectrum_, ""), 1u);
  EXPECT_EQ(history(), "kept");
}

TEST_F(SpectrumTexts, TextsAreHandedOutAndAnEmptyTextIsNull) {
  // While a text is empty, GET returns 0 rather than a pointer to an empty string.
  EXPECT_EQ(send(AP7_MSG_GET_HISTORY, spectrum_), 0u);
  EXPECT_EQ(send(AP7_MSG_GET_COMMENT, spectrum_), 0u);
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, "h");
  send_text(AP7_MSG_ADD_COMMENT, spectrum_, "c");
  EXPECT_STREQ(ap_result_object<char>(send(AP7_MSG_GET_HISTORY, spectrum_)), "h");
  EXPECT_STREQ(ap_result_object<char>(send(AP7_MSG_GET_COMMENT, spectrum_)), "c");
  // The OBJECT messages hand out the text object itself, compared by address with the spectrum's
  // field.
  EXPECT_EQ(ap_result_object<AP48_TEXT>(send(AP7_MSG_HISTORY_OBJECT, spectrum_)), packed(spectrum_->history));
  EXPECT_EQ(ap_result_object<AP48_TEXT>(send(AP7_MSG_COMMENT_OBJECT, spectrum_)), packed(spectrum_->comment));
}

TEST_F(SpectrumTexts, ReplacingTheCommentLeavesTheHistory) {
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, "history");
  send_text(AP7_MSG_ADD_COMMENT, spectrum_, "old comment");
  EXPECT_EQ(send_text(AP7_MSG_SET_COMMENT, spectrum_, "new"), 1u);
  EXPECT_EQ(comment(), "new");
  EXPECT_EQ(history(), "history");
}

TEST_F(SpectrumTexts, ReplacingTheHistoryWithoutASettingsObjectHoldsExactlyTheText) {
  // UseLogin is on, yet SET_HISTORY holds exactly the given text: no host settings object is
  // reachable here, so no login line is added.
  GU6_SetConfig("CustomerInfo", "UseLogin", "1");
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, "old history");
  EXPECT_EQ(send_text(AP7_MSG_SET_HISTORY, spectrum_, "new history"), 1u);
  EXPECT_EQ(history(), "new history");
}

TEST_F(SpectrumTexts, ANullTextOrAMissingTextObjectFailsWithoutChange) {
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, "kept");
  // A null text is refused both for appending and for replacing, and the history stays as it was.
  EXPECT_EQ(send_text(AP7_MSG_ADD_HISTORY, spectrum_, nullptr), 0u);
  EXPECT_EQ(send_text(AP7_MSG_SET_HISTORY, spectrum_, nullptr), 0u);
  EXPECT_EQ(history(), "kept");
  AP48_TEXT* history_text = spectrum_->history;
  // The text object is detached to reach the missing-object path, then restored so that TearDown
  // frees it.
  spectrum_->history = nullptr;
  EXPECT_EQ(send_text(AP7_MSG_ADD_HISTORY, spectrum_, "x"), 0u);
  EXPECT_EQ(send(AP7_MSG_GET_HISTORY, spectrum_), 0u);
  EXPECT_EQ(send(AP7_MSG_HISTORY_OBJECT, spectrum_), 0u);
  spectrum_->history = history_text;
  EXPECT_EQ(history(), "kept");
}

// ---------------------------------------------------------------------------
// Keywords (319)

struct KeywordCase {
  // name becomes the test name suffix; found is the expected return and value the expected text
  // when found is 1.
  const char* name;
  const char* keyword;
  uint32_t found;
  std::string value;
};

class HistoryKeyword : public SpectrumTexts, public testing::WithParamInterface<KeywordCase> {};

TEST_P(HistoryKeyword, GivesWhatFollowsTheKeywordToTheEndOfItsLine) {
  const std::string long_value(100, 'w');
  // Three CRLF-ended lines; the Note value is 100 characters, longer than one keyword field.
  const std::string text = "Operator: alice\r\nInstrument: bench 3\r\nNote: " + long_value + "\r\n";
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, text.c_str());
  // The buffer is filled with 'x' and holds no zero byte, so the compare below can only match if
  // the call writes a terminator right after the value.
  char value[AP48_FIELD_WIDTH + 8];
  std::memset(value, 'x', sizeof value);
  AP7_KEYWORDPARM parameter{GetParam().keyword, value};
  EXPECT_EQ(send(AP7_MSG_HISTORY_KEYWORD, spectrum_, &parameter), GetParam().found);
  if (GetParam().found) {
    EXPECT_EQ(std::string(value), GetParam().value);
  }
}

// The Note case expects 100 characters cut to 80; an absent keyword and an empty keyword both
// return 0.
INSTANTIATE_TEST_SUITE_P(Keywords, HistoryKeyword,
                         testing::Values(KeywordCase{"middle_line", "Instrument: ", 1, "bench 3"},
                                         KeywordCase{"first_line", "Operator: ", 1, "alice"},
                                         // A value longer than a keyword field is cut to fit one.
                                         KeywordCase{"cut_to_the_field", "Note: ", 1, std::string(80, 'w')},
                                         KeywordCase{"absent", "Sample: ", 0, ""},
                                         KeywordCase{"empty_keyword", "", 0, ""}),
                         [](const testing::TestParamInfo<KeywordCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The login line

// Stand-ins for the host's objects: the settings object (its user name and
// display references), a display object (its flags and item) and the item
// of class 32 that the login line tells of a change.
constexpr uint16_t kHostClass = 202;
constexpr uint16_t kItemClass = 32;

// One struct serves every role: user_name, display and fallback are read from the settings object,
// flags and item from a display, and refresh and calls belong to the item. Its class_id is one of
// the two classes given the recording dispatcher in LoginLine::SetUp.
struct HostObject {
  uint16_t class_id = kHostClass;
  std::string user_name;
  uint32_t display = 0;
  uint32_t fallback = 0;
  uint16_t flags = 0;
  uint32_t item = 0;
  uint16_t refresh = 0;
  std::vector<std::string> calls;
};

// Keeps the object's address in the 4-byte form that the dispatcher copies out for reference
// parameters.
uint32_t address_of(const HostObject& object) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&object)); }

// Answers the host messages from HostObject fields: the string index 58 gives user_name, and each
// value index in the switch copies one field of 4 or 2 bytes. Only index 17 can be set. Begin, end
// and set are appended to calls in the order they arrive, and any other message or index returns
// 0.
uint32_t recording_host_dispatcher(void* object, uint16_t message, void* parameter) {
  auto* host = static_cast<HostObject*>(object);
  switch (message) {
    case AP_MSG_BEGIN_CHANGE: host->calls.push_back("begin"); return 1;
    case AP_MSG_END_CHANGE: host->calls.push_back("end"); return 1;
    case GU2_MSG_GET_PARM_STR: {
      auto* get = static_cast<GU2_PARMSTR*>(parameter);
      if (get->index != 58) return 0;
      std::strncpy(get->buffer, host->user_name.c_str(), get->size);
      return 1;
    }
    case GU2_MSG_GET_PARM_VALUE: {
      auto* get = static_cast<GU2_PARMVALUE*>(parameter);
      switch (get->index) {
        case 29: std::memcpy(get->value, &host->display, 4); return 1;
        case 27: std::memcpy(get->value, &host->fallback, 4); return 1;
        case 3: std::memcpy(get->value, &host->flags, 2); return 1;
        case 4: std::memcpy(get->value, &host->item, 4); return 1;
        case 17: std::memcpy(get->value, &host->refresh, 2); return 1;
        default: return 0;
      }
    }
    case GU2_MSG_SET_PARM_VALUE: {
      auto* set = static_cast<GU2_PARMVALUE*>(parameter);
      if (set->index != 17) return 0;
      std::memcpy(&host->refresh, set->value, 2);
      host->calls.push_back("set " + std::to_string(host->refresh));
      return 1;
    }
    default: return 0;
  }
}

class LoginLine : public SpectrumTexts {
 protected:
  void SetUp() override {
    SpectrumTexts::SetUp();
    // Both classes go to the same dispatcher, so settings, display and item all answer from their
    // own HostObject.
    GU2_ImmedSetDispatcher(kHostClass, recording_host_dispatcher);
    GU2_ImmedSetDispatcher(kItemClass, recording_host_dispatcher);
    settings_.user_name = "jdoe";
  }
  // Without this module the login label is missing, which one test relies on to get 0.
  static void add_label() {
    utiltest::add_resource_module("login_texts.dll",
                                  utiltest::ModuleBuilder().group(AP7_GROUP_LOGIN, {{AP7_LOGIN_LABEL, "User: ", 0}}));
  }

  HostObject settings_;
};

TEST_F(LoginLine, AppendsTheLabelAndTheUserNameWhenLoginIsConfigured) {
  add_label();
  GU6_SetConfig("CustomerInfo", "UseLogin", "1");
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, "step\r\n");
  // The line is the label, the user name and a CRLF, appended after the existing text.
  EXPECT_EQ(ap7d_AddLoginUserFrom(spectrum_, &settings_), 1u);
  EXPECT_EQ(history(), "step\r\nUser: jdoe\r\n");
}

TEST_F(LoginLine, NothingIsAppendedUnlessLoginOrSignaturesAreWanted) {
  add_label();
  // With UseLogin unset, and again with it set to "0", nothing is added and 0 is returned.
  EXPECT_EQ(ap7d_AddLoginUserFrom(spectrum_, &settings_), 0u);
  GU6_SetConfig("CustomerInfo", "UseLogin", "0");
  EXPECT_EQ(ap7d_AddLoginUserFrom(spectrum_, &settings_), 0u);
  EXPECT_EQ(history(), "");
}

TEST_F(LoginLine, AnEmptyNameOrAMissingLabelAppendsNothing) {
  GU6_SetConfig("CustomerInfo", "UseLogin", "1");
  // Before add_label there is no label; after it the name is cleared. Both calls return 0.
  EXPECT_EQ(ap7d_AddLoginUserFrom(spectrum_, &settings_), 0u);
  add_label();
  settings_.user_name.clear();
  EXPECT_EQ(ap7d_AddLoginUserFrom(spectrum_, &settings_), 0u);
  EXPECT_EQ(history(), "");
}

TEST_F(LoginLine, WithoutTheHostsSettingsObjectTheMessageAppendsNothing) {
  add_label();
  GU6_SetConfig("CustomerInfo", "UseLogin", "1");
  // The message form finds no host settings object in this test, so it returns 0.
  EXPECT_EQ(send(AP7_MSG_ADD_LOGIN_USER, spectrum_), 0u);
  EXPECT_EQ(history(), "");
}

TEST_F(LoginLine, TheDisplayItemIsMarkedAndRestoredInTwoChanges) {
  GU6_SetConfig("CustomerInfo", "UseLogin", "1");
  HostObject display;
  HostObject item;
  item.class_id = kItemClass;
  item.refresh = 7;
  display.flags = 1;
  display.item = address_of(item);
  settings_.fallback = address_of(display);
  // settings_.display is 0, so the display is reached through fallback. Its first flag is set, so
  // the item's refresh 7 is read, set to 65535 inside one begin/end pair, and written back as 7
  // inside a second pair.
  ap7d_AddLoginUserFrom(spectrum_, &settings_);
  EXPECT_EQ(item.calls, (std::vector<std::string>{"begin", "set 65535", "end", "begin", "set 7", "end"}));
  EXPECT_EQ(item.refresh, 7);
}

TEST_F(LoginLine, ADisplayWithoutItsFirstFlagIsLeftAlone) {
  GU6_SetConfig("CustomerInfo", "UseLogin", "1");
  HostObject display;
  HostObject item;
  item.class_id = kItemClass;
  // Flags 2 lacks the lowest bit, so even though the display is named directly, the item sees no
  // calls at all.
  display.flags = 2;
  display.item = address_of(item);
  settings_.display = address_of(display);
  ap7d_AddLoginUserFrom(spectrum_, &settings_);
  EXPECT_TRUE(item.calls.empty());
}

// ---------------------------------------------------------------------------
// The history line of a step

class HistoryLine : public SpectrumTexts {
 protected:
  void SetUp() override {
    SpectrumTexts::SetUp();
    zone("UTC0");
  }
  // Formats the current system time in the same long format into an 81-character buffer.
  static std::string now() {
    char text[81] = "";
    GU4_Time2StringSafe(GU4_SystemTime(), text, GU4_TIMEFMT_LONG2, sizeof text);
    return text;
  }
};

TEST_F(HistoryLine, IsTheLabelTheDateAndTimeAndALineEnd) {
  utiltest::add_resource_module("history_texts.dll",
                                utiltest::ModuleBuilder().group(AP7_GROUP_HISTORY, {{25, "Transformed ", 0}}));
  GU6_SetConfig("CustomerInfo", "UseLogin", "1");
  send_text(AP7_MSG_ADD_HISTORY, spectrum_, "before\r\n");
  // The clock may tick during the call, so the stamp is accepted if it matches the time taken just
  // before or just after it.
  const std::string earlier = now();
  EXPECT_EQ(ap7d_AddHistoryLine(spectrum_, 25), 1u);
  const std::string later = now();
  const std::string line = history().substr(std::strlen("before\r\n"));
  EXPECT_TRUE(line == "Transformed " + earlier + "\r\n" || line == "Transformed " + later + "\r\n") << line;
  // A non-empty time rules out a pass where both sides hold an empty date.
  EXPECT_FALSE(earlier.empty());
}

TEST_F(HistoryLine, WithoutItsLabelNothingIsAppended) {
  // No module supplies label 25 here, so the call returns 0 and the history stays empty.
  EXPECT_EQ(ap7d_AddHistoryLine(spectrum_, 25), 0u);
  EXPECT_EQ(history(), "");
}

}  // namespace
