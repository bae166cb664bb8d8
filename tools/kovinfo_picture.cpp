// kovinfo's picture: an SVG of a native file's spectra that browsers,
// rsvg-convert and Inkscape draw alike, every coordinate written in the
// picture's pixels, without a transform. Each member is the line through
// all of its points. A member of more points than the plot has pixel
// columns keeps, of each column, its first, last, lowest and highest point
// (M4, Jugel et al., VLDB 2014): the line through those covers in each
// column what the line through every point covers, so that a million
// points draw as a few thousand segments. The X axis runs from high to low
// for wavenumbers and Raman shift, as spectra are read.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "apcomlib/array/array.h"
#include "platform/codepage.h"
#include "tools/kovinfo.h"

namespace kovinfo {
namespace {

constexpr int kTop = 20;
constexpr int kBottom = 60;     // room for the X axis's labels and title
constexpr int kLeastLeft = 90;  // room for the Y axis's labels and title
constexpr int kInset = 10;      // between the frame and the highest and lowest values
constexpr int kLegendGap = 20;
constexpr int kLegendWidth = 300;
constexpr int kLegendLine = 18;
constexpr int kLegendTextAt = 26;  // from the legend's left, after the colour's line
// The legend stands beside the plot, no longer than it is high.
constexpr int kLegendEntries = kPlotRows / kLegendLine;
// A tick's label, at most, where the value allows.
constexpr size_t kLabelLetters = 8;
constexpr double kFontSize = 12;
constexpr double kMarkSize = 3;  // half a lone point's mark

// Colours told apart, then hues spread by the golden angle.
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

std::string colour(size_t index) {
  if (index < std::size(kColours)) return kColours[index];
  const double hue = std::fmod(index * 137.508, 360.0);
  return "hsl(" + std::to_string(static_cast<int>(hue)) + "," + (index % 2 ? "70%,40%)" : "60%,55%)");
}

void append_utf8(std::string* text, char16_t unit) {
  if (unit < 0x80) {
    *text += static_cast<char>(unit);
  } else if (unit < 0x800) {
    *text += static_cast<char>(0xC0 | unit >> 6);
    *text += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    *text += static_cast<char>(0xE0 | unit >> 12);
    *text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// The letters as text of an XML document: UTF-8, escaped, and a control
// character (a line feed, say), which XML does not take, as a space.
std::string xml_text(std::u16string_view letters) {
  std::string escaped;
  for (const char16_t unit : letters) {
    switch (unit) {
      case u'&': escaped += "&amp;"; break;
      case u'<': escaped += "&lt;"; break;
      case u'>': escaped += "&gt;"; break;
      case u'"': escaped += "&quot;"; break;
      default: append_utf8(&escaped, unit < 0x20 ? u' ' : unit);
    }
  }
  return escaped;
}

// About how wide a letter of a sans-serif face is, in font sizes, erring
// wide, so that a title cut to fit the legend fits in any common face.
double letter_width(char16_t letter) {
  constexpr std::u16string_view narrow = u" .,:;'!|()[]fijlrtI", wide = u"mwMW@%\u2026\u20AC";
  if (narrow.find(letter) != std::u16string_view::npos) return 0.4;
  if (wide.find(letter) != std::u16string_view::npos) return 1.0;
  return (letter >= u'A' && letter <= u'Z') || letter > 0x7F ? 0.75 : 0.62;
}

// A legend entry's text: the member's title, cut with an ellipsis where it
// would run past the legend (the whole kept for the entry's SVG title), or
// the member's number where it has none.
struct Entry {
  std::string whole;
  std::string shown;
};
Entry entry_of(const AP41_HEADERDATA& record, size_t member) {
  const std::u16string title = platform::ansi_widened(std::string(record.title, strnlen(record.title, sizeof record.title)));
  if (title.empty()) {
    const std::string number = "member " + std::to_string(member + 1);
    return {number, number};
  }
  const double room = (kLegendWidth - kLegendTextAt) / kFontSize - letter_width(u'\u2026');
  double width = 0;
  size_t kept = 0;
  while (kept < title.size() && (width += letter_width(title[kept])) <= room) ++kept;
  const std::string whole = xml_text(title);
  if (kept == title.size()) return {whole, whole};
  std::string shown = xml_text(std::u16string_view(title).substr(0, kept));
  append_utf8(&shown, u'\u2026');
  return {whole, shown};
}

// A pixel coordinate to the hundredth, whatever the process's locale.
void append_pixel(std::string* text, double pixel) {
  long long hundredths = std::llround(pixel * 100);
  if (hundredths < 0) {
    *text += '-';
    hundredths = -hundredths;
  }
  char digits[32];
  char* end = std::to_chars(digits, digits + sizeof digits, hundredths / 100).ptr;
  if (const int fraction = static_cast<int>(hundredths % 100); fraction != 0) {
    *end++ = '.';
    *end++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *end++ = static_cast<char>('0' + fraction % 10);
  }
  text->append(digits, end);
}

std::string pixel_text(double pixel) {
  std::string text;
  append_pixel(&text, pixel);
  return text;
}

// The decimal `digits` × 10^`exponent` written out ("0.025", "20000", "0").
std::string positional(long long digits, int exponent) {
  if (digits == 0) return "0";
  std::string text = std::to_string(digits < 0 ? -digits : digits);
  if (exponent >= 0) {
    text.append(static_cast<size_t>(exponent), '0');
  } else {
    const size_t places = static_cast<size_t>(-exponent);
    if (text.size() <= places) text.insert(0, places + 1 - text.size(), '0');
    text.insert(text.size() - places, ".");
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return (digits < 0 && text != "0" ? "-" : "") + text;
}

// The same as a power of ten ("2.5e-20", "1e29").
std::string scientific(long long digits, int exponent) {
  if (digits == 0) return "0";
  while (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  const std::string all = std::to_string(digits < 0 ? -digits : digits);
  exponent += static_cast<int>(all.size()) - 1;
  return (digits < 0 ? "-" : "") + all.substr(0, 1) + (all.size() > 1 ? "." + all.substr(1) : "") + "e" +
         std::to_string(exponent);
}

struct Tick {
  double value;
  std::string label;
};

// About six ticks across the range, at multiples of 1, 2 or 5 times a power
// of ten, each labelled with its whole value: written out where every label
// of the axis takes at most kLabelLetters so, else as powers of ten.
std::vector<Tick> ticks_across(double low, double high) {
  const double rough = (high - low) / 6.0;
  int exponent = static_cast<int>(std::floor(std::log10(rough)));
  const double scaled = rough / std::pow(10.0, exponent);
  int multiple = scaled < 1.5 ? 1 : scaled < 3.5 ? 2 : scaled < 7.5 ? 5 : 10;
  if (multiple == 10) {
    multiple = 1;
    ++exponent;
  }
  const double step = multiple * std::pow(10.0, exponent);
  const auto first = static_cast<long long>(std::ceil(low / step - 1e-9));
  const auto last = static_cast<long long>(std::floor(high / step + 1e-9));
  std::vector<Tick> ticks;
  bool short_enough = true;
  for (long long tick = first; tick <= last; ++tick) {
    ticks.push_back({static_cast<double>(tick) * step, positional(tick * multiple, exponent)});
    short_enough = short_enough && ticks.back().label.size() <= kLabelLetters;
  }
  if (!short_enough) {
    for (long long tick = first; tick <= last; ++tick)
      ticks[static_cast<size_t>(tick - first)].label = scientific(tick * multiple, exponent);
  }
  return ticks;
}

// A range that ticks can divide: one value is widened about itself.
void widen_if_flat(double* low, double* high) {
  if (*low < *high) return;
  const double half = *low != 0 ? std::fabs(*low) * 0.05 : 0.5;
  *low -= half;
  *high += half;
}

// A value's place along an axis, in pixels: `low` at `at_low`, `high` at `at_high`.
struct Scale {
  double low, high, at_low, at_high;
  double operator()(double value) const { return at_low + (value - low) * (at_high - at_low) / (high - low); }
};

// Writes a member's line as path data: a piece for each run of finite
// values, a run of one point as a diamond about it.
class Pen {
 public:
  explicit Pen(std::string* path) : path_(path) {}

  void to(double x, double y) {
    if (run_ == 1) put('M', held_x_, held_y_);
    if (run_ >= 1) put('L', x, y);
    held_x_ = x;
    held_y_ = y;
    ++run_;
  }

  void lift() {
    if (run_ == 1) {
      put('M', held_x_ - kMarkSize, held_y_);
      put('L', held_x_, held_y_ - kMarkSize);
      put('L', held_x_ + kMarkSize, held_y_);
      put('L', held_x_, held_y_ + kMarkSize);
      *path_ += 'Z';
    }
    run_ = 0;
  }

 private:
  void put(char command, double x, double y) {
    *path_ += command;
    append_pixel(path_, x);
    *path_ += ' ';
    append_pixel(path_, y);
  }

  std::string* path_;
  int run_ = 0;
  double held_x_ = 0, held_y_ = 0;
};

// The line through the points, evenly spaced from `first_pixel` by
// `pixels_per_point`, each point itself where the member has no more
// points than the plot has columns, else each column's first, lowest,
// highest and last in their order.
void draw_line(Pen& pen, const float* values, uint32_t points, double first_pixel, double pixels_per_point,
               double plot_left, const Scale& rows) {
  auto place = [&](uint32_t point) { return first_pixel + pixels_per_point * point; };
  if (points <= kPlotColumns) {
    for (uint32_t point = 0; point < points; ++point) {
      if (std::isfinite(values[point])) {
        pen.to(place(point), rows(values[point]));
      } else {
        pen.lift();
      }
    }
    pen.lift();
    return;
  }
  auto column_of = [&](uint32_t point) {
    return std::clamp(static_cast<long>(std::floor(place(point) - plot_left)), 0L, long{kPlotColumns} - 1);
  };
  // The point after the last of the column that `start` opens: found from
  // the column's edge, so that a million points need no column of their own.
  auto end_of_column = [&](uint32_t start, long column) {
    if (pixels_per_point == 0) return points;
    const double edge = plot_left + column + (pixels_per_point > 0 ? 1 : 0);
    const double beyond = std::ceil((edge - first_pixel) / pixels_per_point);
    uint32_t end = beyond >= points ? points : std::max(start + 1, static_cast<uint32_t>(std::max(0.0, beyond)));
    while (end > start + 1 && column_of(end - 1) != column) --end;
    while (end < points && column_of(end) == column) ++end;
    return end;
  };
  for (uint32_t start = 0; start < points;) {
    const uint32_t end = end_of_column(start, column_of(start));
    // The column's first, lowest, highest and last point of each run of finite values.
    uint32_t first = end, lowest = 0, highest = 0, last = 0;
    auto finish_run = [&] {
      if (first == end) return;
      const uint32_t picked[] = {first, std::min(lowest, highest), std::max(lowest, highest), last};
      for (size_t i = 0; i < std::size(picked); ++i) {
        if (i == 0 || picked[i] != picked[i - 1]) pen.to(place(picked[i]), rows(values[picked[i]]));
      }
      first = end;
    };
    for (uint32_t point = start; point < end; ++point) {
      const float value = values[point];
      if (!std::isfinite(value)) {
        finish_run();
        pen.lift();
      } else if (first == end) {
        first = lowest = highest = last = point;
      } else {
        last = point;
        if (value < values[lowest]) lowest = point;
        if (value > values[highest]) highest = point;
      }
    }
    finish_run();
    start = end;
  }
  pen.lift();
}

struct Trace {
  const AP41_HEADERDATA* record;
  const float* values;
  uint32_t points;
  size_t member;
};

}  // namespace

std::vector<std::string> set_apart_other_units(const std::string& shown, const readback::NativeFile& file,
                                               std::vector<size_t>* members) {
  std::vector<std::string> notes;
  if (members->empty()) return notes;
  auto record = [&](size_t member) -> const AP41_HEADERDATA& { return file.spectra[member].spectrum->header->data; };
  const uint32_t drawn_x = record(members->front()).x_units, drawn_y = record(members->front()).y_units;
  std::vector<size_t> kept;
  // The members set apart by axis ('X' or 'Y') and unit, in the order met.
  struct Apart {
    char axis;
    uint32_t units;
    std::vector<size_t> members;
  };
  std::vector<Apart> others;
  for (const size_t member : *members) {
    const uint32_t x_units = record(member).x_units, y_units = record(member).y_units;
    if (x_units == drawn_x && y_units == drawn_y) {
      kept.push_back(member);
      continue;
    }
    const char axis = x_units != drawn_x ? 'X' : 'Y';
    const uint32_t units = axis == 'X' ? x_units : y_units;
    auto same = std::find_if(others.begin(), others.end(),
                             [&](const Apart& other) { return other.axis == axis && other.units == units; });
    if (same == others.end()) same = others.insert(others.end(), {axis, units, {}});
    same->members.push_back(member);
  }
  for (const Apart& apart : others) {
    std::string listed, numbers;
    for (const size_t member : apart.members) {
      listed += (listed.empty() ? "" : ", ") + std::to_string(member + 1);
      numbers += " " + std::to_string(member + 1);
    }
    const bool one = apart.members.size() == 1;
    notes.push_back(shown + ": member" + (one ? " " : "s ") + listed + (one ? " is" : " are") + " not drawn, since " +
                    (one ? "its " : "their ") + apart.axis + " is in " + unit_text(apart.units) +
                    " and the picture's in " + unit_text(apart.axis == 'X' ? drawn_x : drawn_y) + ": kovinfo --plot " +
                    shown + " OTHER.svg" + numbers + " draws " + (one ? "it" : "them"));
  }
  *members = kept;
  return notes;
}

bool write_picture(std::FILE* out, const readback::NativeFile& file, const std::vector<size_t>& members) {
  std::vector<Trace> traces;
  double low_x = HUGE_VAL, high_x = -HUGE_VAL, low_y = HUGE_VAL, high_y = -HUGE_VAL;
  for (const size_t member : members) {
    const AP7_SPECTRUM* spectrum = file.spectra[member].spectrum;
    if (spectrum->data == nullptr) return false;
    const AP41_HEADERDATA& record = spectrum->header->data;
    const double first_x = record.first_x, last_x = record.last_x;
    const uint32_t points = std::min(uint32_t{record.points}, uint32_t{spectrum->data->columns});
    const float* values = ap4a_GetDataAddress(spectrum->data);
    if (values == nullptr || points == 0 || !std::isfinite(first_x) || !std::isfinite(last_x)) return false;
    for (uint32_t point = 0; point < points; ++point) {
      if (!std::isfinite(values[point])) continue;
      low_y = std::min(low_y, double{values[point]});
      high_y = std::max(high_y, double{values[point]});
    }
    traces.push_back({&record, values, points, member});
    low_x = std::min({low_x, first_x, last_x});
    high_x = std::max({high_x, first_x, last_x});
  }
  if (traces.empty()) return false;
  if (!(low_y <= high_y)) low_y = high_y = 0.0;
  widen_if_flat(&low_x, &high_x);
  widen_if_flat(&low_y, &high_y);

  const AP41_HEADERDATA& first = *traces.front().record;
  const std::vector<Tick> x_ticks = ticks_across(low_x, high_x), y_ticks = ticks_across(low_y, high_y);
  size_t longest = 0;
  for (const Tick& tick : y_ticks) longest = std::max(longest, tick.label.size());
  // The Y axis's labels, right of its title, end before the plot.
  const int left = std::max(kLeastLeft, 36 + static_cast<int>(std::ceil(longest * kFontSize * 0.62)));
  const int right = left + kPlotColumns;
  const int bottom = kTop + kPlotRows;
  const int width = right + kLegendGap + kLegendWidth;
  const int height = bottom + kBottom;
  // Wavenumbers and Raman shift are read from high to low.
  const bool falling = read_high_to_low(first.x_units);
  const Scale columns{low_x, high_x, static_cast<double>(falling ? right : left),
                      static_cast<double>(falling ? left : right)};
  const Scale rows{low_y, high_y, static_cast<double>(bottom - kInset), static_cast<double>(kTop + kInset)};

  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
               "font-family=\"sans-serif\" font-size=\"%g\">\n"
               "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n"
               "<rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%u\" height=\"%u\" fill=\"none\" stroke=\"black\"/>\n",
               width, height, width, height, kFontSize, width, height, left, kTop, unsigned{kPlotColumns},
               unsigned{kPlotRows});
  for (const Tick& tick : x_ticks) {
    const std::string at = pixel_text(columns(tick.value));
    std::fprintf(out,
                 "<line class=\"x-tick\" x1=\"%s\" y1=\"%d\" x2=\"%s\" y2=\"%d\" stroke=\"black\"/>"
                 "<text class=\"x-label\" x=\"%s\" y=\"%d\" text-anchor=\"middle\">%s</text>\n",
                 at.c_str(), bottom, at.c_str(), bottom + 5, at.c_str(), bottom + 18, tick.label.c_str());
  }
  for (const Tick& tick : y_ticks) {
    const std::string at = pixel_text(rows(tick.value));
    std::fprintf(out,
                 "<line class=\"y-tick\" x1=\"%d\" y1=\"%s\" x2=\"%d\" y2=\"%s\" stroke=\"black\"/>"
                 "<text class=\"y-label\" x=\"%d\" y=\"%s\" text-anchor=\"end\" dy=\"0.35em\">%s</text>\n",
                 left - 5, at.c_str(), left, at.c_str(), left - 8, at.c_str(), tick.label.c_str());
  }
  std::fprintf(out,
               "<text class=\"x-unit\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">%s</text>\n"
               "<text class=\"y-unit\" transform=\"translate(20 %d) rotate(-90)\" text-anchor=\"middle\">%s</text>\n",
               left + kPlotColumns / 2, bottom + 45, axis_title(first.x_units, "X").c_str(), kTop + kPlotRows / 2,
               axis_title(first.y_units, "Y").c_str());

  std::string path;
  for (size_t index = 0; index < traces.size(); ++index) {
    const Trace& trace = traces[index];
    const double first_pixel = columns(trace.record->first_x);
    const double pixels_per_point =
        trace.points > 1 ? (columns(trace.record->last_x) - first_pixel) / (trace.points - 1) : 0.0;
    path.clear();
    Pen pen(&path);
    draw_line(pen, trace.values, trace.points, first_pixel, pixels_per_point, left, rows);
    std::fprintf(out, "<path class=\"trace\" d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\"/>\n",
                 path.c_str(), colour(index).c_str());
  }
  // With more members than the legend holds, the last line counts the rest.
  const size_t listed = traces.size() <= kLegendEntries ? traces.size() : kLegendEntries - 1;
  for (size_t index = 0; index < listed; ++index) {
    const Entry entry = entry_of(*traces[index].record, traces[index].member);
    const int y = kTop + 10 + static_cast<int>(index) * kLegendLine;
    std::fprintf(out,
                 "<g><title>%s</title><line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"3\"/>"
                 "<text class=\"legend\" x=\"%d\" y=\"%d\" dy=\"0.35em\">%s</text></g>\n",
                 entry.whole.c_str(), right + kLegendGap, y, right + kLegendGap + 20, y, colour(index).c_str(),
                 right + kLegendGap + kLegendTextAt, y, entry.shown.c_str());
  }
  if (listed < traces.size()) {
    std::fprintf(out, "<text class=\"legend-more\" x=\"%d\" y=\"%d\" dy=\"0.35em\">and %zu more</text>\n",
                 right + kLegendGap + kLegendTextAt, kTop + 10 + static_cast<int>(listed) * kLegendLine,
                 traces.size() - listed);
  }
  std::fputs("</svg>\n", out);
  return !std::ferror(out);
}

}  // namespace kovinfo
