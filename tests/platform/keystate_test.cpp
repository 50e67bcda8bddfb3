#include <gtest/gtest.h>

#include <string>

#include "platform/keystate.h"

namespace {

struct PollCase {
  const char* label;
  std::string polls;  // 'd' key down, 'u' key up, one letter a poll
  int presses;
};

class PressDetector_ : public ::testing::TestWithParam<PollCase> {};

TEST_P(PressDetector_, CountsOnePressPerKeyDown) {
  platform::PressDetector press;
  int presses = 0;
  for (char c : GetParam().polls) presses += press.Poll(c == 'd');
  EXPECT_EQ(presses, GetParam().presses);
}

INSTANTIATE_TEST_SUITE_P(Cases, PressDetector_,
                         ::testing::Values(PollCase{"never_down", "uuuu", 0}, PollCase{"one_short_press", "udu", 1},
                                           PollCase{"held_six_polls", "uddddddu", 1},
                                           PollCase{"down_at_first_poll", "d", 1},
                                           PollCase{"two_presses", "uddudu", 2},
                                           PollCase{"held_then_pressed_again", "ddduuddd", 2}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EscapeKeyState, WithoutADisplayThereIsNothingToPoll) {
  ::unsetenv("DISPLAY");
  platform::EscapeKeyState escape;
  EXPECT_FALSE(escape.Available());
  EXPECT_FALSE(escape.IsDown());
}

}  // namespace
