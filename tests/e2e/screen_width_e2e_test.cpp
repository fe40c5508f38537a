// Every line a caller is shown fits an 80-column screen: a call of each
// program that visits every screen of the game on the default world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// The lines of raw CP437 output as a terminal would show them, colour and
// cursor codes removed: one byte is one column.
std::vector<std::string> ShownLines(const std::string& output) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= '@' && output[i] <= '~')) ++i;
    } else if (c == '\r' || c == '\n' || c == '\f') {
      if (!lines.back().empty()) lines.emplace_back();
    } else if (c == '\b') {
      if (!lines.back().empty()) lines.back().pop_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

class ScreenWidth : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenWidth, NoLineOfAnyScreenIsWiderThanEightyColumns) {
  e2e::WorldCopy world("default");
  e2e::Run run = e2e::RunIn(world, {"-l", "Maximilian Longername-Smythe"}, GetParam());
  // Spare Enters at the main menu only redraw it.
  const std::string keys =
      "\n\n\n\n\n"                    // title, enrolment, dividend, top investors
      "1\n\n\n2\n1\n\n\n3\n\n\n"      // position, statistics, investors
      "4\n1\n5\n\n\n5\n\n\n\n"        // holders, advice
      "6\n1\n\n\n7\n2\n3\n+\nQ\n\n\n"  // trends, the calculator
      "8\n\n\nN\n\n\n\nI\n\n\n\n\n\n\n\n\n"  // news, the archive, instructions
      "9\n\n1\n1\n5\n\n2\n1\n2\n\n4\n\n"  // buy and sell at the desk
      "x\n";
  const e2e::Result result = e2e::RunPiped(run, keys);
  ASSERT_NE(result.output.find("Recording changes..."), std::string::npos) << result.output;
  for (const std::string& line : ShownLines(result.output))
    EXPECT_LE(line.size(), 80u) << line;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ScreenWidth,
                         ::testing::Values(e2e::kProgram5, e2e::kProgram6));

}  // namespace
