#include <gtest/gtest.h>

#include <string>

#include "forms/EscapeWatcher.h"

namespace {

struct ReportCase {
  const char* label;
  // One letter a report: 'd' key down, 'u' key up, 'p' up now but pressed since the last report,
  // 'r' down and pressed since (the system's key repeat while held).
  std::string reports;
  int presses;
};

class PressDetector : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PressDetector, CountsOnePressPerKeyDown) {
  forms::PressDetector press;
  int presses = 0;
  for (char c : GetParam().reports) presses += press.Report(c == 'd' || c == 'r', c == 'p' || c == 'r');
  EXPECT_EQ(presses, GetParam().presses);
}

INSTANTIATE_TEST_SUITE_P(Cases, PressDetector,
                         ::testing::Values(ReportCase{"never_down", "uuuu", 0},
                                           ReportCase{"one_short_press", "udu", 1},
                                           ReportCase{"held_six_reports", "uddddddu", 1},
                                           ReportCase{"down_at_first_report", "d", 1},
                                           ReportCase{"two_presses", "uddudu", 2},
                                           ReportCase{"held_then_pressed_again", "ddduuddd", 2},
                                           ReportCase{"press_between_two_polls", "upu", 1},
                                           ReportCase{"presses_between_polls_each_count", "upupu", 2},
                                           ReportCase{"repeats_while_held_count_once", "udrrru", 1}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
