// The JCAMP-DX reader's decoder of (X++(Y..Y)) table lines (TableDecoder):
// each line's X and its values in every digit form of the standard (AFFN,
// PAC, SQZ, DIF with its Y check, DUP), up to the table's bound, with the
// line each value is written on. ap23_value_tables.cpp calls it for each
// line of a table.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/ap23_tables.h"
#include "exchange/exchange.h"
#include "util/util.h"

namespace {

// The digit a character of the compressed forms stands for, with its sign.
bool ap23_squeezed(char c, int* digit) {
  if (c == '@') return *digit = 0, true;
  if (c >= 'A' && c <= 'I') return *digit = c - 'A' + 1, true;
  if (c >= 'a' && c <= 'i') return *digit = -(c - 'a' + 1), true;
  return false;
}
bool ap23_differenced(char c, int* digit) {
  if (c == '%') return *digit = 0, true;
  if (c >= 'J' && c <= 'R') return *digit = c - 'J' + 1, true;
  if (c >= 'j' && c <= 'r') return *digit = -(c - 'j' + 1), true;
  return false;
}
bool ap23_duplicated(char c, int* digit) {
  if (c >= 'S' && c <= 'Z') return *digit = c - 'S' + 1, true;
  if (c == 's') return *digit = 9, true;
  return false;
}
bool ap23_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TableDecoder::store(double value, Form form) {
  if (checking_) {
    checking_ = false;
    if (form != Form::absolute) {
      why_ = "its first value, which checks the last of the line before, is no value written whole";
      return false;
    }
    if (!AP1_KovFloatCompareDB_MATH(value, previous_)) {
      const auto [check, last] = ap23_told_apart(value, previous_);
      why_ = "its first value, " + check + ", checks the last of the line before, " + last + ", and differs from it";
      return false;
    }
    last_ = Form::absolute;
    return true;
  }
  if (values_.size() >= most_) return overflowed_ = true, false;
  if (form != Form::missing && !std::isfinite(static_cast<float>(value))) {
    why_ = "a value lies beyond the 32-bit numbers a spectrum holds";
    return false;
  }
  values_.push_back(form == Form::missing ? AP1_GetNaNSG_MATH() : value);
  if (form != Form::missing) previous_ = value;
  last_ = form;
  return true;
}

// A DUP count n: the last value or difference stands n times in all.
bool TableDecoder::repeat(uint64_t count) {
  if (count == 0 || last_ == Form::none) {
    why_ = count == 0 ? "a repeat count (DUP) is 0" : "a repeat count (DUP) has no value before it to repeat";
    return false;
  }
  if (count - 1 > most_ - values_.size()) return overflowed_ = true, false;
  for (uint64_t i = 1; i < count; ++i) {
    if (last_ == Form::difference) {
      previous_ += difference_;
      if (!std::isfinite(static_cast<float>(previous_))) {
        why_ = "a value lies beyond the 32-bit numbers a spectrum holds";
        return false;
      }
      values_.push_back(previous_);
    } else {
      values_.push_back(last_ == Form::missing ? AP1_GetNaNSG_MATH() : previous_);
    }
  }
  return true;
}

// The digits (with a decimal point, and an exponent "E±d" for a plain
// number) after a first digit that a compressed character gave.
bool TableDecoder::number(const char*& at, const char* end, int first_digit, bool plain, double* value) {
  std::string text = first_digit < 0 ? "-" : "";
  if (!plain) text += static_cast<char>('0' + std::abs(first_digit));
  bool digits = !plain;
  while (at < end && (ap23_digit(*at) || *at == '.')) {
    digits = digits || ap23_digit(*at);
    text += *at++;
  }
  if (plain && digits && end - at >= 3 && (*at == 'E' || *at == 'e') && (at[1] == '+' || at[1] == '-') &&
      ap23_digit(at[2])) {
    text.append(at, 2);
    at += 2;
    while (at < end && ap23_digit(*at)) text += *at++;
  }
  if (!digits) return false;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && stop == text.data() + text.size() && std::isfinite(*value);
}

bool TableDecoder::line(const std::string& text, uint32_t number) {
  const size_t before = values_.size();
  if (!decode(text)) return false;
  if (values_.size() > before) value_lines_.mark(before, number);
  return true;
}

bool TableDecoder::decode(const std::string& text) {
  const char* at = text.data();
  const char* end = at + std::min(text.size(), text.find("$$"));
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  if (at == end) return true;
  // The abscissa: a plain number.
  double abscissa = 0;
  const char* abscissa_start = at;
  const int sign = *at == '-' ? -1 : 1;
  if (*at == '+' || *at == '-') ++at;
  if (!number(at, end, sign, true, &abscissa)) {
    why_ = "it opens with no number for its X";
    return false;
  }
  abscissa_digit_ = ap23_last_digit(std::string(abscissa_start, at));
  checking_ = check_next_;
  // A line that opens with the Y check gives the X of the value it checks.
  if (!checking_ || !values_.empty()) abscissas_.emplace_back(values_.size() - (checking_ ? 1 : 0), abscissa);
  bool any = false;
  // Where a value that is none of the table's forms starts.
  auto no_value = [&](const char* start) {
    why_ = "\"" + std::string(1, *start) + "\" at its character " + std::to_string(start - text.data() + 1) +
           " starts no value of the table's forms";
    return false;
  };
  while (at < end) {
    const char c = *at;
    const char* start = at;
    int digit = 0;
    double value = 0;
    if (c == ' ' || c == '\t' || c == ',' || c == ';') {
      ++at;
      continue;
    }
    any = true;
    if (c == '?') {
      ++at;
      if (!store(0, Form::missing)) return false;
    } else if (c == '+' || c == '-' || ap23_digit(c) || c == '.') {
      if (c == '+' || c == '-') ++at;
      if (!number(at, end, c == '-' ? -1 : 1, true, &value)) return no_value(start);
      if (!store(value, Form::absolute)) return false;
    } else if (ap23_squeezed(c, &digit)) {
      ++at;
      if (!number(at, end, digit, false, &value)) return no_value(start);
      if (!store(value, Form::absolute)) return false;
    } else if (ap23_differenced(c, &digit)) {
      ++at;
      if (last_ == Form::none || last_ == Form::missing) {
        why_ = "a difference (DIF) at its character " + std::to_string(start - text.data() + 1) +
               " follows no value";
        return false;
      }
      if (!number(at, end, digit, false, &value)) return no_value(start);
      // A line without its Y check goes on from the last value.
      checking_ = false;
      difference_ = value;
      if (!store(previous_ + value, Form::difference)) return false;
    } else if (ap23_duplicated(c, &digit)) {
      ++at;
      uint64_t count = static_cast<uint64_t>(digit);
      while (at < end && ap23_digit(*at)) {
        count = count * 10 + static_cast<uint64_t>(*at++ - '0');
        if (count > most_ + 1ull) return overflowed_ = true, false;
      }
      if (checking_) {
        why_ = "it repeats its first value, which only checks the last of the line before";
        return false;
      }
      if (!repeat(count)) return false;
    } else {
      return no_value(start);
    }
  }
  if (any) check_next_ = last_ == Form::difference;
  return true;
}
