// The site's graphs: inline SVG drawn from the history the files keep (five
// market days of the index and of each price), nothing made up between.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/number_text.h"
#include "game/format_amount.h"
#include "sysop/web.h"

namespace sysop {
namespace {

struct Frame {
  double width, height;       // the view box
  double left, right, top, bottom;  // the plot inside it
};

constexpr Frame kLarge = {320, 180, 0, 308, 22, 146};
constexpr Frame kSmall = {100, 30, 3, 97, 4, 26};
constexpr double kFontWidth = 8.4;  // of a digit at the largest font the scale is drawn in

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

struct Range {
  double low = 0, high = 0;
  bool any = false;
};

Range RangeOf(const std::vector<double>& values) {
  Range range;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    range.low = range.any ? std::min(range.low, value) : value;
    range.high = range.any ? std::max(range.high, value) : value;
    range.any = true;
  }
  if (range.any && !(range.high - range.low > 0)) {
    // A flat history is drawn across the middle.
    const double pad = std::max(std::fabs(range.high) * 0.01, 1.0);
    range.low -= pad;
    range.high += pad;
  }
  if (range.any && !std::isfinite(range.high - range.low)) range.any = false;
  return range;
}

double X(const Frame& frame, std::size_t i, std::size_t count) {
  if (count < 2) return (frame.left + frame.right) / 2;
  return frame.left + (frame.right - frame.left) * static_cast<double>(i) /
                          static_cast<double>(count - 1);
}

double Y(const Frame& frame, const Range& range, double value) {
  return frame.top + (range.high - value) / (range.high - range.low) * (frame.bottom - frame.top);
}

// The scale's amounts as the game shows them, their blanks plain: SVG text
// never wraps.
std::string Amount(double value) { return game::FormatAmount(data::NumberText(value)); }

const char* DayName(std::size_t i, std::size_t count) {
  static const char* const kDays[] = {"4 days ago", "3 days ago", "2 days ago", "yesterday",
                                      "today"};
  return count == 5 ? kDays[i] : "";
}

// The scale: the highest and lowest values on rules across the plot, their
// amounts to the left of it; the first and last day under it.
std::string Scale(Frame& frame, const Range& range, std::size_t count) {
  const std::string high = Amount(range.high), low = Amount(range.low);
  frame.left = 8 + kFontWidth * static_cast<double>(std::max(high.size(), low.size()));
  std::string svg;
  for (const auto& [value, text] : {std::pair{range.high, high}, std::pair{range.low, low}}) {
    const std::string y = Fixed(Y(frame, range, value));
    svg += "<line class=\"rule\" x1=\"" + Fixed(frame.left) + "\" y1=\"" + y + "\" x2=\"" +
           Fixed(frame.right) + "\" y2=\"" + y + "\"/>";
    svg += "<text class=\"scale\" x=\"" + Fixed(frame.left - 6) + "\" y=\"" +
           Fixed(Y(frame, range, value) + 4) + "\" text-anchor=\"end\">" + HtmlText(text) +
           "</text>";
  }
  if (count == 5) {
    const std::string y = Fixed(frame.bottom + 26);
    svg += "<text class=\"day\" x=\"" + Fixed(frame.left) + "\" y=\"" + y + "\">4 days ago</text>";
    svg += "<text class=\"day\" x=\"" + Fixed(frame.right) + "\" y=\"" + y +
           "\" text-anchor=\"end\">today</text>";
  }
  return svg;
}

}  // namespace

std::string LineGraph(const std::string& id, const std::string& label,
                      const std::vector<double>& values, bool large) {
  Frame frame = large ? kLarge : kSmall;
  const Range range = RangeOf(values);
  double first = 0, last = 0;
  bool seen = false;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    if (!seen) first = value;
    last = value;
    seen = true;
  }
  const char* direction = !seen || last == first ? "flat" : last > first ? "up" : "down";
  std::string svg;
  if (large && range.any) svg += Scale(frame, range, values.size());
  std::string points, dots;
  for (std::size_t i = 0; range.any && i < values.size(); ++i) {
    if (!std::isfinite(values[i])) continue;
    const std::string x = Fixed(X(frame, i, values.size()));
    const std::string y = Fixed(Y(frame, range, values[i]));
    points += (points.empty() ? "" : " ") + x + "," + y;
    if (large || i + 1 == values.size())
      dots += "<circle class=\"point\" cx=\"" + x + "\" cy=\"" + y + "\" r=\"" +
              (large ? "3.5" : "2.5") + "\"><title>" + DayName(i, values.size()) +
              (values.size() == 5 ? ": " : "") + HtmlText(Amount(values[i])) +
              "</title></circle>";
  }
  if (!points.empty()) svg += "<polyline class=\"line\" points=\"" + points + "\"/>" + dots;
  else svg += "<text class=\"scale\" x=\"50%\" y=\"50%\" text-anchor=\"middle\">no history</text>";
  return "<svg class=\"graph " + std::string(large ? "large " : "spark ") + direction +
         "\" id=\"" + id + "\" viewBox=\"0 0 " + std::to_string(static_cast<int>(frame.width)) + " " +
         std::to_string(static_cast<int>(frame.height)) +
         "\" role=\"img\" aria-labelledby=\"" + id + "-title\"><title id=\"" + id + "-title\">" +
         HtmlText(label) + "</title>" + svg + "</svg>";
}

}  // namespace sysop
