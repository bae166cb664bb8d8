// kovinfo's picture: an SVG of a native file's spectra, as the
// workstation's windows draw them. Each member's trace comes from the
// library's drawing spans (the lowest and highest screen row of each pixel
// column), so that a million points draw as a few thousand segments; the
// columns are laid over the X axis by an SVG transform, which keeps the
// path in the library's own columns and rows. The X axis runs from high to
// low for wavenumbers and Raman shift, as spectra are read.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "apcomlib/array/array.h"
#include "platform/codepage.h"
#include "tools/kovinfo.h"

namespace kovinfo {
namespace {

constexpr int kLeft = 90;  // room for the Y axis's labels
constexpr int kTop = 20;
constexpr int kBottom = 60;  // room for the X axis's labels
constexpr int kLegendGap = 20;
constexpr int kLegendWidth = 300;
constexpr int kLegendLine = 18;

// Colours told apart, then hues spread by the golden angle.
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

std::string colour(size_t index) {
  if (index < std::size(kColours)) return kColours[index];
  const double hue = std::fmod(index * 137.508, 360.0);
  return "hsl(" + std::to_string(static_cast<int>(hue)) + "," + (index % 2 ? "70%,40%)" : "60%,55%)");
}

// The title (Windows-1252) as text of an XML document: UTF-8, escaped, and
// each character XML does not allow (a control character) as U+FFFD.
std::string xml_text(const char* ansi, size_t length) {
  std::string escaped;
  for (const char16_t unit : platform::ansi_widened(std::string(ansi, length))) {
    switch (unit) {
      case u'&': escaped += "&amp;"; continue;
      case u'<': escaped += "&lt;"; continue;
      case u'>': escaped += "&gt;"; continue;
      case u'"': escaped += "&quot;"; continue;
      default: break;
    }
    const char16_t character = unit < 0x20 && unit != u'\t' ? u'\uFFFD' : unit;
    if (character < 0x80) {
      escaped += static_cast<char>(character);
    } else if (character < 0x800) {
      escaped += static_cast<char>(0xC0 | character >> 6);
      escaped += static_cast<char>(0x80 | (character & 0x3F));
    } else {
      escaped += static_cast<char>(0xE0 | character >> 12);
      escaped += static_cast<char>(0x80 | (character >> 6 & 0x3F));
      escaped += static_cast<char>(0x80 | (character & 0x3F));
    }
  }
  return escaped;
}

// A number for SVG and the axis labels, with `decimals` after the point,
// whatever the process's locale.
std::string fixed(double value, int decimals) {
  char text[64];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::max(0, decimals));
  return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("0");
}

// Calls `draw` with each tick's value and label across the range: at
// multiples of 1, 2 or 5 times a power of ten, about six of them.
template <class Draw>
void for_each_tick(double low, double high, Draw draw) {
  const double rough = (high - low) / 6.0;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double step = power * (rough / power < 1.5 ? 1.0 : rough / power < 3.5 ? 2.0 : rough / power < 7.5 ? 5.0 : 10.0);
  const int decimals = static_cast<int>(-std::floor(std::log10(step)));
  const double first = std::ceil(low / step) * step;
  for (int tick = 0; first + tick * step <= high + step * 1e-9; ++tick) {
    const double value = first + tick * step;
    draw(value, fixed(value, decimals));
  }
}

// A range that a tick step can divide: one value is widened about itself.
void widen_if_flat(double* low, double* high) {
  if (*low < *high) return;
  const double half = std::max(0.5, std::fabs(*low) * 0.05);
  *low -= half;
  *high += half;
}

struct Trace {
  AP7_SPECTRUM* spectrum;
  double low_x;
  double high_x;
  uint32_t points;
};

// The pixel columns that take a whole number of the trace's points each,
// at most `room` of them, so that the spans reach the trace's end.
uint16_t columns_for(uint32_t points, int room) {
  const uint32_t per_column = std::max<uint32_t>(1, (points + room - 1) / room);
  return static_cast<uint16_t>((points + per_column - 1) / per_column);
}

}  // namespace

bool write_picture(std::FILE* out, readback::NativeFile& file, const std::vector<size_t>& members) {
  std::vector<Trace> traces;
  double low_x = HUGE_VAL, high_x = -HUGE_VAL, low_y = HUGE_VAL, high_y = -HUGE_VAL;
  for (size_t member : members) {
    AP7_SPECTRUM* spectrum = file.spectra[member].spectrum;
    if (spectrum->data == nullptr || ap7a_MakeXAscending(spectrum) == 0) return false;
    const AP41_HEADERDATA& record = spectrum->header->data;
    if (!std::isfinite(record.first_x) || !std::isfinite(record.last_x)) return false;
    const uint32_t points = std::min(uint32_t{record.points}, uint32_t{spectrum->data->columns});
    const float* values = ap4a_GetDataAddress(spectrum->data);
    if (values == nullptr) return false;
    for (uint32_t point = 0; point < points; ++point) {
      if (!std::isfinite(values[point])) continue;
      low_y = std::min(low_y, double{values[point]});
      high_y = std::max(high_y, double{values[point]});
    }
    traces.push_back({spectrum, record.first_x, record.last_x, points});
    low_x = std::min(low_x, double{record.first_x});
    high_x = std::max(high_x, double{record.last_x});
  }
  if (traces.empty() || !std::isfinite(low_x) || !std::isfinite(high_x)) return false;
  if (!(low_y <= high_y)) low_y = high_y = 0.0;
  widen_if_flat(&low_x, &high_x);
  widen_if_flat(&low_y, &high_y);

  const AP41_HEADERDATA& first = traces.front().spectrum->header->data;
  // Wavenumbers and Raman shift are read from high to low.
  const bool falling = first.x_units == 1 || first.x_units == 32;
  const int right = kLeft + kPlotColumns;
  const int bottom = kTop + kPlotRows;
  const int width = right + kLegendGap + kLegendWidth;
  const int height = std::max(bottom + kBottom, kTop + static_cast<int>(traces.size()) * kLegendLine + kTop);
  auto picture_x = [&](double x) {
    const double share = (x - low_x) / (high_x - low_x);
    return kLeft + (falling ? 1.0 - share : share) * kPlotColumns;
  };
  auto picture_y = [&](double y) { return kTop + (kPlotRows - 1) * (high_y - y) / (high_y - low_y); };

  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
               "font-family=\"sans-serif\" font-size=\"12\">\n"
               "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n"
               "<rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%u\" height=\"%u\" fill=\"none\" stroke=\"black\"/>\n",
               width, height, width, height, width, height, kLeft, kTop, unsigned{kPlotColumns}, unsigned{kPlotRows});
  for_each_tick(low_x, high_x, [&](double x, const std::string& label) {
    const std::string at = fixed(picture_x(x), 2);
    std::fprintf(out,
                 "<line x1=\"%s\" y1=\"%d\" x2=\"%s\" y2=\"%d\" stroke=\"black\"/>"
                 "<text x=\"%s\" y=\"%d\" text-anchor=\"middle\">%s</text>\n",
                 at.c_str(), bottom, at.c_str(), bottom + 5, at.c_str(), bottom + 18, label.c_str());
  });
  for_each_tick(low_y, high_y, [&](double y, const std::string& label) {
    const std::string at = fixed(picture_y(y), 2);
    std::fprintf(out,
                 "<line x1=\"%d\" y1=\"%s\" x2=\"%d\" y2=\"%s\" stroke=\"black\"/>"
                 "<text x=\"%d\" y=\"%s\" text-anchor=\"end\" dominant-baseline=\"middle\">%s</text>\n",
                 kLeft - 5, at.c_str(), kLeft, at.c_str(), kLeft - 8, at.c_str(), label.c_str());
  });
  const char* x_name = unit_name(first.x_units);
  const char* y_name = unit_name(first.y_units);
  std::fprintf(out,
               "<text class=\"x-unit\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">%s</text>\n"
               "<text class=\"y-unit\" transform=\"translate(20 %d) rotate(-90)\" text-anchor=\"middle\">%s</text>\n",
               kLeft + kPlotColumns / 2, bottom + 45, *x_name ? x_name : "X", kTop + kPlotRows / 2,
               *y_name ? y_name : "Y");

  std::vector<uint16_t> low_rows(kPlotColumns), high_rows(kPlotColumns);
  std::string path;
  for (size_t index = 0; index < traces.size(); ++index) {
    const Trace& trace = traces[index];
    // The trace's own stretch of the plot's columns, at least two.
    const int room = std::max(2, static_cast<int>(std::lround(kPlotColumns * (trace.high_x - trace.low_x) /
                                                              (high_x - low_x))));
    const uint16_t columns = columns_for(trace.points, std::min<int>(room, kPlotColumns));
    uint32_t first_column = 0, end_column = 0;
    AP7_DRAWSPANSPARM spans{static_cast<float>(trace.low_x), static_cast<float>(trace.high_x),
                            static_cast<float>(trace.high_x), static_cast<float>(low_y), static_cast<float>(high_y),
                            columns, kPlotRows, low_rows.data(), high_rows.data(), &first_column, &end_column};
    GU2_DoMethod_MSG(AP7_MSG_DRAW_SPANS, trace.spectrum, &spans);
    path.clear();
    char command = 'M';
    for (uint32_t column = first_column; column < end_column; ++column) {
      // An infinite value's row lies outside the plot: a gap, as no value is.
      if (low_rows[column] >= kPlotRows || high_rows[column] >= kPlotRows) {
        command = 'M';
        continue;
      }
      for (const uint16_t row : {low_rows[column], high_rows[column]}) {
        char point[32];
        char* end = point;
        *end++ = command;
        end = std::to_chars(end, point + sizeof point, column).ptr;
        *end++ = ' ';
        end = std::to_chars(end, point + sizeof point, row).ptr;
        path.append(point, end);
        command = 'L';
      }
    }
    // Column c stands for the c-th share of the trace's X range, from its low end.
    const uint32_t drawn = std::max<uint32_t>(1, end_column - first_column);
    const double scale = (picture_x(trace.high_x) - picture_x(trace.low_x)) / drawn;
    const double shift = picture_x(trace.low_x) + scale * (0.5 - first_column);
    std::fprintf(out,
                 "<path class=\"trace\" data-columns=\"%u\" transform=\"matrix(%s 0 0 1 %s %d)\" d=\"%s\" "
                 "fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" vector-effect=\"non-scaling-stroke\"/>\n",
                 unsigned{columns}, fixed(scale, 6).c_str(), fixed(shift, 4).c_str(), kTop, path.c_str(),
                 colour(index).c_str());
  }
  for (size_t index = 0; index < traces.size(); ++index) {
    const AP41_HEADERDATA& record = traces[index].spectrum->header->data;
    const int y = kTop + 10 + static_cast<int>(index) * kLegendLine;
    std::fprintf(out,
                 "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"3\"/>"
                 "<text class=\"legend\" x=\"%d\" y=\"%d\" dominant-baseline=\"middle\">%s</text>\n",
                 right + kLegendGap, y, right + kLegendGap + 20, y, colour(index).c_str(), right + kLegendGap + 26, y,
                 xml_text(record.title, strnlen(record.title, sizeof record.title)).c_str());
  }
  std::fputs("</svg>\n", out);
  return !std::ferror(out);
}

}  // namespace kovinfo
