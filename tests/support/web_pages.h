// What the tests of the web pages share: a page of a written site read
// back, the numbers shown in it, and the check that a graph's points follow
// the values it was drawn from.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/html_tree.h"

namespace web_testing {

using Point = std::pair<double, double>;

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::unique_ptr<html_testing::Node> ReadPage(const std::string& path) {
  return html_testing::Parse(FileText(path));
}

// The number a cell shows: its arrow, signs of groups (blanks, no-break
// spaces) taken out, then read whole; NaN for a text that is no number.
inline double Shown(const std::string& text) {
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      ++i;  // U+00A0
    } else if (c == 0xE2 && i + 2 < text.size()) {
      i += 2;  // the arrows U+25B2, U+25BC
    } else if (c != ' ') {
      digits += text[i];
    }
  }
  std::size_t used = 0;
  try {
    const double value = std::stod(digits, &used);
    return used == digits.size() ? value : NAN;
  } catch (const std::exception&) {
    return NAN;
  }
}

// "x,y x,y ..." of a polyline.
inline std::vector<Point> PointsOf(const std::string& points) {
  std::vector<Point> out;
  std::istringstream in(points);
  for (std::string pair; in >> pair;) {
    const std::size_t comma = pair.find(',');
    out.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
  }
  return out;
}

// One point a value, left to right in even steps of a day, each value's
// height on one straight scale with higher values higher (smaller y),
// within `tolerance`. A value that is no finite number has no point: its
// day's step stays empty.
inline void ExpectPointsFollow(const std::vector<Point>& points, const std::vector<double>& values,
                               double tolerance, const std::string& what) {
  std::vector<std::size_t> days;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (std::isfinite(values[i])) days.push_back(i);
  ASSERT_EQ(points.size(), days.size()) << what;
  ASSERT_GE(points.size(), 2u) << what;
  const double step = (points[1].first - points[0].first) / static_cast<double>(days[1] - days[0]);
  EXPECT_GT(step, 0) << what;
  for (std::size_t i = 1; i < points.size(); ++i)
    EXPECT_NEAR(points[i].first - points[0].first, step * static_cast<double>(days[i] - days[0]),
                tolerance)
        << what << ", point " << i;
  std::size_t low = 0, high = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (values[days[i]] < values[days[low]]) low = i;
    if (values[days[i]] > values[days[high]]) high = i;
  }
  if (values[days[high]] == values[days[low]]) {
    for (const Point& point : points) EXPECT_NEAR(point.second, points[0].second, tolerance) << what;
    return;
  }
  const double slope =
      (points[high].second - points[low].second) / (values[days[high]] - values[days[low]]);
  EXPECT_LT(slope, 0) << what << ": a higher value must be drawn higher";
  for (std::size_t i = 0; i < days.size(); ++i)
    EXPECT_NEAR(points[i].second,
                points[low].second + slope * (values[days[i]] - values[days[low]]), tolerance)
        << what << ", point " << i << " of value " << values[days[i]];
}

}  // namespace web_testing
