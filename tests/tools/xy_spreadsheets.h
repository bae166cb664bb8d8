// A table saved as CSV by a spreadsheet (Excel, LibreOffice Calc), each
// cell as the sheet shows it, in the sheet's locale: English (commas
// between cells, a decimal point, thousands grouped by commas) or German
// (semicolons, a decimal comma, thousands grouped by points).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "xy_writers.h"

namespace xywriters {

// A whole number as the format "#,##0" shows it ("1,000", "1.000").
inline std::string grouped_whole(double value, char grouping) {
  std::string digits = printed("%.0f", std::fabs(value));
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, grouping);
  return (value < 0 ? "-" : "") + digits;
}

// The sheet's CSV: a heading row, then the rows, "\r\n" after each, a cell
// quoted where it holds the separator or a quote. X and Y are shown in the
// General format (up to ten digits), X by "#,##0" where `grouped` (X held
// as whole numbers); a missing Y is an empty cell, or where `errors` the
// error value of the formula that made it (`#DIV/0!`, Calc's `Err:502`).
// Where `side_by_side`, each Y column stands beside its own copy of the X,
// an empty column between one pair and the next, as spectra pasted side
// by side are.
struct SpreadsheetCsv {
  char separator = ',';
  char decimal = '.';
  bool side_by_side = false;
  bool grouped = false;
  bool errors = false;
  Output operator()(const Frame& frame) const {
    const char grouping = decimal == '.' ? ',' : '.';
    const bool x_grouped = grouped && frame.whole_x;
    Output output = cells(frame, [&](double value, bool is_x) {
      if (std::isnan(value)) return std::string();
      std::string text = is_x && x_grouped ? grouped_whole(value, grouping) : printed("%.10G", value);
      if (!(is_x && x_grouped)) std::replace(text.begin(), text.end(), '.', decimal);
      return text;
    }, true);
    output.named = true;
    output.decimal = decimal;
    output.grouping = x_grouped ? grouping : 0;
    output.y_stride = side_by_side ? 3 : 1;
    if (errors) {
      // The error values the locale's sheets show, in every locale.
      const std::vector<std::string> shown = decimal == '.'
                                                 ? std::vector<std::string>{"#DIV/0!", "#VALUE!", "#NUM!", "#REF!", "Err:502"}
                                                 : std::vector<std::string>{"#DIV/0!", "Err:502"};
      for (size_t c = 0; c < output.columns; ++c) {
        for (size_t i = 0; i < output.rows.size(); ++i) {
          if (output.y[c][i].empty()) output.y[c][i] = shown[(i + c) % shown.size()];
        }
      }
    }
    auto cell = [&](const std::string& text) {
      return text.find_first_of(std::string(1, separator) + "\"") == std::string::npos ? text : quoted(text);
    };
    auto line = [&](const std::string& x, const std::vector<std::string>& y) {
      std::vector<std::string> row{cell(x)};
      for (size_t c = 0; c < y.size(); ++c) {
        if (side_by_side && c > 0) row.insert(row.end(), {"", cell(x)});
        row.push_back(cell(y[c]));
      }
      output.text += joined(row, std::string(1, separator)) + "\r\n";
    };
    line(frame.x_name, {frame.y_names.begin(), frame.y_names.begin() + static_cast<ptrdiff_t>(output.columns)});
    for (size_t i = 0; i < output.rows.size(); ++i) {
      std::vector<std::string> y;
      for (const auto& column : output.y) y.push_back(column[i]);
      line(output.x[i], y);
    }
    return output;
  }
};

}  // namespace xywriters
