// Tables of X and Y values written as the programs that make most X-Y
// pairs text write them, each program's rules of numbers, quotes, missing
// values and lines around the table followed to the byte: pandas (to_csv,
// to_string), R (write.csv, write.csv2, write.table), numpy (savetxt),
// gnuplot (set table), an instrument's text export and a spreadsheet's
// CSV (xy_spreadsheets.h). Each writer also
// hands back the text of every X and Y it wrote, so that what a reader
// should make of the file is worked out from the text, not from a reader.
#pragma once
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace xywriters {

// A table as a program holds it: its X and Y columns, named, and which of
// its rows are written, in order (a filtered frame keeps its rows' labels).
struct Frame {
  std::string x_name;
  std::vector<std::string> y_names;
  std::vector<double> x;
  std::vector<std::vector<double>> y;  // [column][row], NaN where missing
  std::vector<size_t> rows;            // indices into x
  bool whole_x = false;                // X held as integers, as pandas' int64 and R's integer are
  // What an instrument knows of its acquisition, and writes above the
  // values: its settings, named, the sample's ID last, and the units of X
  // and Y in its own words ("nm", "1/CM", "%T"; empty where it does not say).
  std::vector<std::pair<std::string, std::string>> settings;
  std::string x_unit, y_unit;
};

// What a program wrote: the file, and the text of each X and Y written,
// row by row, of the rows it wrote (all of them, or those with a value in
// every column where it writes no missing value). `columns` is how many Y
// columns it wrote; `label_columns`, the columns of row labels before X.
struct Output {
  std::string text;
  std::vector<size_t> rows;
  std::vector<std::string> x;
  std::vector<std::vector<std::string>> y;  // [column][written row]; missing cells as written
  size_t columns = 0;
  size_t label_columns = 0;
  size_t y_stride = 1;  // from one Y column to the next: 3 where each has its own X and an empty column after
  bool named = false;   // whether the Y columns' names are written
  char decimal = '.';   // the numbers' decimal sign, and what groups their thousands (none: 0)
  char grouping = 0;
  std::string x_unit, y_unit;  // the units written above the table, outside any heading
};

// ---- numbers ----

inline std::string printed(const char* format, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Python's repr of a float, as pandas' to_csv writes float64: the fewest
// digits that read back as the same double, positional from 1e-4 to below
// 1e16 (a whole number with ".0"), else d.ddde±XX.
inline std::string python_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char shortest[64];
  const auto made = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
  std::string text(shortest, made.ptr);
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t e = text.find('e');
  const std::string digits = text.substr(0, 1) + (e > 1 ? text.substr(2, e - 2) : "");
  const int exponent = std::atoi(text.c_str() + e + 1);
  const auto count = static_cast<int>(digits.size());
  std::string written;
  if (exponent < -4 || exponent >= 16) {
    written = digits.substr(0, 1) + (count > 1 ? "." + digits.substr(1) : "");
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    written += power;
  } else if (exponent < 0) {
    written = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (count <= exponent + 1) {
    written = digits + std::string(static_cast<size_t>(exponent + 1 - count), '0') + ".0";
  } else {
    written = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  return (negative ? "-" : "") + written;
}

// R's text of a double as write.table writes it: 15 significant digits,
// trailing zeros dropped, positional unless scientific is narrower
// ("1e-04", "1e+05"), `decimal` for the point; NA where missing.
inline std::string r_number(double value, char decimal) {
  if (std::isnan(value)) return "NA";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  if (value == 0) return "0";
  const std::string scientific = printed("%.14e", value);
  const bool negative = value < 0;
  const size_t e = scientific.find('e');
  std::string digits = scientific.substr(negative ? 1 : 0, 1) + scientific.substr(negative ? 3 : 2, 14);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int power = std::atoi(scientific.c_str() + e + 1);
  const auto significant = static_cast<int>(digits.size());
  const int right = std::max(0, significant - power - 1);
  const int positional_width = (negative ? 1 : 0) + (power >= 0 ? power + 1 : 1) + (right > 0 ? right + 1 : 0);
  const int scientific_width = (negative ? 1 : 0) + (significant > 1 ? significant + 1 : 1) + (std::abs(power) >= 100 ? 5 : 4);
  char text[512];
  if (positional_width <= scientific_width) {
    std::snprintf(text, sizeof text, "%.*f", right, value);
  } else {
    std::snprintf(text, sizeof text, "%.*e", significant - 1, value);
  }
  std::string written = text;
  std::replace(written.begin(), written.end(), '.', decimal);
  return written;
}

// A pandas column as to_string shows it: six decimals with the trailing
// zeros every value shares cut (one kept), or six decimals of scientific
// where a value would show as 0 or a wide one is over a million; a blank
// before each value that is not negative; "NaN" where missing.
inline std::vector<std::string> pandas_shown(const std::vector<double>& values, bool whole) {
  std::vector<std::string> shown;
  if (whole) {
    for (double value : values) shown.push_back(printed("% .0f", value));
    return shown;
  }
  auto all_as = [&](const char* format) {
    shown.clear();
    for (double value : values) shown.push_back(std::isnan(value) ? "NaN" : printed(format, value));
  };
  auto positional = [](const std::string& text) {
    const size_t point = text.find('.');
    return point != std::string::npos && text.find_first_not_of("0123456789", point + 1) == std::string::npos;
  };
  all_as("% .6f");
  for (;;) {
    bool any = false, all_end_in_zero = true;
    for (const std::string& text : shown) {
      if (!positional(text)) continue;
      any = true;
      all_end_in_zero = all_end_in_zero && text.back() == '0';
    }
    if (!any || !all_end_in_zero) break;
    for (std::string& text : shown) {
      if (positional(text)) text.pop_back();
    }
  }
  size_t widest = 0;
  for (std::string& text : shown) {
    if (positional(text) && text.back() == '.') text += '0';
    widest = std::max(widest, text.size());
  }
  bool large = false, small = false;
  for (double value : values) {
    large = large || std::fabs(value) > 1e6;
    small = small || (std::fabs(value) < 1e-6 && value != 0);
  }
  if (small || (widest > 12 && large)) all_as("% .6e");
  return shown;
}

// ---- the writers ----

// The rows written and the text of each X and Y, formatted by `number`.
template <typename Number>
Output cells(const Frame& frame, Number number, bool writes_missing, size_t most_columns = 3) {
  Output output;
  output.columns = std::min(most_columns, frame.y.size());
  output.y.resize(output.columns);
  for (size_t row : frame.rows) {
    bool missing = false;
    for (size_t c = 0; c < output.columns; ++c) missing = missing || std::isnan(frame.y[c][row]);
    if (missing && !writes_missing) continue;
    output.rows.push_back(row);
    output.x.push_back(number(frame.x[row], true));
    for (size_t c = 0; c < output.columns; ++c) output.y[c].push_back(number(frame.y[c][row], false));
  }
  return output;
}

inline std::string joined(const std::vector<std::string>& cells, const std::string& separator) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : separator) + cells[i];
  return line;
}

inline std::string quoted(const std::string& text) {
  std::string written = "\"";
  for (char c : text) written += c == '"' ? std::string("\"\"") : std::string(1, c);
  return written + "\"";
}

// pandas' to_csv: the index first (heading cell empty) unless index=False;
// after reset_index() the old index is a column headed "index"; no
// heading row where header=False, after reset_index(drop=True), which
// numbers the rows written from 0.
struct PandasCsv {
  bool index = true;
  bool reset_index = false;
  bool header = true;
  Output operator()(const Frame& frame) const {
    Output output = cells(frame, [&](double value, bool is_x) {
      if (std::isnan(value)) return std::string();
      return is_x && frame.whole_x ? printed("%.0f", value) : python_repr(value);
    }, true);
    output.named = header;
    output.label_columns = (index ? 1 : 0) + (reset_index && header ? 1 : 0);
    std::vector<std::string> heading;
    if (index) heading.push_back("");
    if (reset_index) heading.push_back("index");
    heading.push_back(frame.x_name);
    heading.insert(heading.end(), frame.y_names.begin(), frame.y_names.end());
    if (header) output.text = joined(heading, ",") + "\n";
    for (size_t i = 0; i < output.rows.size(); ++i) {
      std::vector<std::string> line;
      if (index) line.push_back(std::to_string(reset_index ? i : output.rows[i]));
      if (reset_index && header) line.push_back(std::to_string(output.rows[i]));
      line.push_back(output.x[i]);
      for (const auto& column : output.y) line.push_back(column[i]);
      output.text += joined(line, ",") + "\n";
    }
    return output;
  }
};

// pandas' to_string(): the index labels left-aligned under an empty
// heading, each column right-aligned to its widest cell or name, one
// blank between; no line end after the last line.
inline Output pandas_to_string(const Frame& frame) {
  std::vector<std::vector<double>> values(frame.y.size() + 1);
  for (size_t row : frame.rows) {
    values[0].push_back(frame.x[row]);
    for (size_t c = 0; c < frame.y.size(); ++c) values[c + 1].push_back(frame.y[c][row]);
  }
  std::vector<std::vector<std::string>> shown;
  for (size_t c = 0; c < values.size(); ++c) shown.push_back(pandas_shown(values[c], c == 0 && frame.whole_x));
  Output output;
  output.rows = frame.rows;
  output.columns = frame.y.size();
  output.label_columns = 1;
  output.named = true;
  output.x = shown[0];
  output.y.assign(shown.begin() + 1, shown.end());
  std::vector<std::string> labels{""};
  for (size_t row : frame.rows) labels.push_back(std::to_string(row));
  size_t label_width = 0;
  for (const std::string& label : labels) label_width = std::max(label_width, label.size());
  std::vector<std::string> lines;
  for (const std::string& label : labels) lines.push_back(label + std::string(label_width - label.size(), ' '));
  for (size_t c = 0; c < shown.size(); ++c) {
    // A column of numbers has its name after a blank, as its values.
    const std::string name = " " + (c == 0 ? frame.x_name : frame.y_names[c - 1]);
    size_t width = name.size();
    for (const std::string& text : shown[c]) width = std::max(width, text.size());
    for (size_t line = 0; line < lines.size(); ++line) {
      const std::string& text = line == 0 ? name : shown[c][line - 1];
      lines[line] += " " + std::string(width - text.size(), ' ') + text;
    }
  }
  output.text = joined(lines, "\n");
  return output;
}

// R's write.table and its write.csv and write.csv2: 15 significant digits,
// NA where missing, names and row names quoted where `quote`; the heading
// one name short over row names, except write.csv's, which starts "".
struct RTable {
  std::string separator = " ";
  char decimal = '.';
  bool quote = true;
  bool row_names = true;
  bool col_names = true;
  bool csv = false;  // write.csv, write.csv2: col.names=NA
  Output operator()(const Frame& frame) const {
    Output output = cells(frame, [&](double value, bool) { return r_number(value, decimal); }, true);
    output.named = col_names;
    output.decimal = decimal;
    output.label_columns = row_names ? 1 : 0;
    auto word = [&](const std::string& text) { return quote ? quoted(text) : text; };
    if (col_names) {
      std::vector<std::string> heading;
      if (csv) heading.push_back(word(""));
      heading.push_back(word(frame.x_name));
      for (const std::string& name : frame.y_names) heading.push_back(word(name));
      output.text = joined(heading, separator) + "\n";
    }
    for (size_t i = 0; i < output.rows.size(); ++i) {
      std::vector<std::string> line;
      if (row_names) line.push_back(word(std::to_string(output.rows[i] + 1)));
      line.push_back(output.x[i]);
      for (const auto& column : output.y) line.push_back(column[i]);
      output.text += joined(line, separator) + "\n";
    }
    return output;
  }
};

// numpy's savetxt: every value by one printf format, the header and footer
// each after the comments mark.
struct NumpySavetxt {
  const char* format = "%.18e";
  std::string delimiter = " ";
  bool header = false;
  std::string footer;
  Output operator()(const Frame& frame) const {
    Output output = cells(frame, [&](double value, bool) { return printed(format, value); }, true);
    output.named = header;
    if (header) {
      std::vector<std::string> names{frame.x_name};
      names.insert(names.end(), frame.y_names.begin(), frame.y_names.end());
      output.text = "# " + joined(names, delimiter) + "\n";
    }
    for (size_t i = 0; i < output.rows.size(); ++i) {
      std::vector<std::string> line{output.x[i]};
      for (const auto& column : output.y) line.push_back(column[i]);
      output.text += joined(line, delimiter) + "\n";
    }
    if (!footer.empty()) output.text += "# " + footer + "\n";
    return output;
  }
};

// An instrument's text export, of a spectrometer's lines of settings,
// some of a name and a number, a marker line, the values by tabs (a
// heading over them or not, each point numbered from 1 before its X or
// not), and a marker after; or, where `keyed` names how, of its settings
// each a name and a value ("Sample ID: A12", "XUnits=nm", "Detector,InGaAs")
// with the units of X and Y where it knows them (of Y where no heading
// names it), and the values by `separator`.
struct InstrumentExport {
  bool heading = true;
  bool numbered = false;
  std::string keyed{};  // ": ", "=" or ","; empty: the spectrometer's preamble
  std::string separator = "\t";
  Output operator()(const Frame& frame) const {
    Output output = cells(frame, [](double value, bool is_x) { return printed(is_x ? "%.3f" : "%.4f", value); }, false);
    output.named = heading;
    output.label_columns = numbered ? 1 : 0;
    if (keyed.empty()) {
      output.text = "Data from spectrometer 1\n"
                    "Integration time (s)\t10\n"
                    "Scans to average\t4\n"
                    "Laser: 785 nm\n"
                    "#Acquired=2024-03-05\n"
                    "Number of pixels in spectrum: " + std::to_string(output.rows.size()) + "\n"
                    ">>>>>Begin Spectral Data<<<<<\n";
    } else {
      std::vector<std::pair<std::string, std::string>> settings = frame.settings;
      if (keyed != ",") {
        // Where a name ends in ":" or "=", the units too, before the sample's ID.
        const std::string x_key = keyed == "=" ? "XUnits" : "XUNITS", y_key = keyed == "=" ? "YUnits" : "YUNITS";
        if (!frame.x_unit.empty()) settings.insert(settings.end() - 1, {x_key, frame.x_unit});
        if (!frame.y_unit.empty() && !heading) settings.insert(settings.end() - 1, {y_key, frame.y_unit});
        output.x_unit = frame.x_unit;
        output.y_unit = heading ? "" : frame.y_unit;
      } else {
        // Two names right above two columns would head them: a number ends the settings.
        std::rotate(settings.begin(), settings.end() - 1, settings.end());
      }
      for (const auto& [name, value] : settings) output.text += name + keyed + value + "\n";
    }
    if (heading) {
      std::vector<std::string> names{frame.x_name};
      names.insert(names.end(), frame.y_names.begin(), frame.y_names.end());
      output.text += joined(names, separator) + "\n";
    }
    for (size_t i = 0; i < output.rows.size(); ++i) {
      std::vector<std::string> line;
      if (numbered) line.push_back(std::to_string(i + 1));
      line.push_back(output.x[i]);
      for (const auto& column : output.y) line.push_back(column[i]);
      output.text += joined(line, separator) + "\n";
    }
    if (keyed.empty()) output.text += ">>>>>End Spectral Data<<<<<\n";
    return output;
  }
};

// gnuplot's `set table` of one curve: its "#" lines, then X and Y by %g
// with a flag for each point (in range, out of range), two blank lines
// after. A point without a value is no point of the curve.
inline Output gnuplot_table(const Frame& frame) {
  Output output = cells(frame, [](double value, bool) { return printed("%g", value); }, false, 1);
  output.text = "\n# Curve 0 of 1, " + std::to_string(output.rows.size()) + " points\n"
                "# Curve title: \"'spectrum.csv' using 1:2\"\n"
                "# x y type\n";
  for (size_t i = 0; i < output.rows.size(); ++i) {
    // Every seventh point lies above the plot's Y range.
    output.text += " " + output.x[i] + "  " + output.y[0][i] + "  " + (i % 7 == 3 ? "o" : "i") + "\n";
  }
  output.text += "\n\n";
  return output;
}

}  // namespace xywriters
