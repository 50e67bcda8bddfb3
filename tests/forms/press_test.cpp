#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "forms/EscapeWatcher.h"

namespace {

struct ReportCase {
  const char* label;
  // One word a report. Of Escape as a whole: "d" down, "u" up, "p" up now but pressed since the
  // last report, "r" down and pressed since (the system's key repeat while held). Of one key that
  // gives Escape: "+K" key K went down (again, while down: its repeat), "-K" it came up.
  std::string reports;
  int presses;
};

class PressDetector : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PressDetector, CountsOnePressPerEscapeDown) {
  forms::PressDetector press;
  int presses = 0;
  std::istringstream words(GetParam().reports);
  for (std::string w; words >> w;) {
    platform::EscapeKeyState::Report r;
    if (w[0] == '+' || w[0] == '-') {
      r = {w[0] == '+', w[0] == '+', static_cast<unsigned>(std::stoi(w.substr(1)))};
    } else {
      r = {w == "d" || w == "r", w == "p" || w == "r"};
    }
    presses += press.Report(r);
  }
  EXPECT_EQ(presses, GetParam().presses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PressDetector,
    ::testing::Values(ReportCase{"never_down", "u u u u", 0}, ReportCase{"one_short_press", "u d u", 1},
                      ReportCase{"held_six_reports", "u d d d d d d u", 1},
                      ReportCase{"down_at_first_report", "d", 1}, ReportCase{"two_presses", "u d d u d u", 2},
                      ReportCase{"held_then_pressed_again", "d d d u u d d d", 2},
                      ReportCase{"press_between_two_polls", "u p u", 1},
                      ReportCase{"presses_between_polls_each_count", "u p u p u", 2},
                      ReportCase{"repeats_while_held_count_once", "u d r r r u", 1},
                      ReportCase{"a_key_tapped_twice", "+9 -9 +9 -9", 2},
                      ReportCase{"a_repeat_then_a_later_press", "+9 +9 -9 +9 -9", 2},
                      ReportCase{"one_key_held_another_tapped", "+9 +38 -38 -9", 1},
                      ReportCase{"the_held_key_repeats_after_the_other_came_up", "+9 +38 -38 +9 +9 -9", 1},
                      ReportCase{"two_keys_overlapping_in_turn", "+9 +38 -9 +9 -38 -9", 1},
                      ReportCase{"both_up_then_a_new_press", "+9 +38 -9 -38 +38 -38", 2},
                      ReportCase{"key_code_zero_is_a_key_too", "+0 -0 +0 -0", 2},
                      // Releases of keys that never went down as Escape change nothing.
                      ReportCase{"other_keys_coming_up", "-10 +9 -10 +9 -9 -10", 1},
                      // Escape told down as a whole, then by its keys: the first key up ends it.
                      ReportCase{"down_as_a_whole_then_its_key_comes_up", "d -9 +9 -9", 2},
                      ReportCase{"down_as_a_whole_another_key_tapped", "d +38 -38 +9 -9", 2},
                      ReportCase{"a_key_down_then_up_as_a_whole", "+9 u +9 -9", 2}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
