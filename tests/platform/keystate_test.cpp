/*
 * Builds the Escape watcher with DISPLAY unset and expects it unavailable, its report showing no
 * press now or since.
 */
#include "platform/keystate.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(EscapeKeyState, WithoutADisplayThereIsNothingToWatchAndNoWait) {
  ::unsetenv("DISPLAY");
  platform::EscapeKeyState escape;
  EXPECT_FALSE(escape.Available());
  const platform::EscapeKeyState::Report r = escape.Next();
  EXPECT_FALSE(r.down);
  EXPECT_FALSE(r.pressedSince);
}

}  // namespace
