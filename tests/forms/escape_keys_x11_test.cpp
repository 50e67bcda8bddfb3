// The Escape watcher's keys on a real X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/PrivateXServer.h"
#include "forms/EscapeWatcher.h"
#include "platform/keystate.h"

namespace {

// The keys on a real X server (a private Xvfb for each case): the key state the watcher reads,
// turned into presses by its rule. Keycodes of the server's default map: 9 Escape, 10 a digit,
// 37 Control, 56 a letter; 38, a letter too, is mapped to Escape as well, as a second Escape
// key, and so are the first and the last keycode (8 and 255), which the default map leaves free.
constexpr int kEscape = 9, kDigit = 10, kControl = 37, kSecondEscape = 38, kLetter = 56;
constexpr int kFirstKeycode = 8, kLastKeycode = 255;
constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

using XServer = testfiles::PrivateXServer;

// Another client: fakes key presses through the XTEST extension, as a keyboard would make them.
class Keyboard {
 public:
  explicit Keyboard(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~Keyboard() { xcb_disconnect(c_); }
  bool Ok() const { return xcb_connection_has_error(c_) == 0; }
  std::pair<int, int> Keycodes() const {
    return {xcb_get_setup(c_)->min_keycode, xcb_get_setup(c_)->max_keycode};
  }

  // Gives the key only Escape, as `xmodmap -e "keycode K = Escape"` does.
  void MapToEscape(int key) {
    auto map = Own(xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, static_cast<xcb_keycode_t>(key), 1), nullptr));
    ASSERT_TRUE(map);
    std::vector<xcb_keysym_t> syms(map->keysyms_per_keycode, XCB_NO_SYMBOL);
    syms[0] = kEscapeKeysym;
    xcb_change_keyboard_mapping(c_, 1, static_cast<xcb_keycode_t>(key), map->keysyms_per_keycode,
                                syms.data());
    Sync();
  }
  void Key(int key, bool down) {
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(key),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  // Two round trips: the server has handled the faked keys and sent every client its events.
  void Sync() {
    for (int i = 0; i < 2; ++i) std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

 private:
  template <class T>
  static std::unique_ptr<T, decltype(&std::free)> Own(T* p) {
    return {p, &std::free};
  }
  xcb_connection_t* c_;
};

struct KeysCase {
  const char* label;
  // Key actions: "+K" key K goes down, "-K" it comes up.
  std::string keys;
  int presses;
};

class EscapeKeysOnX : public ::testing::TestWithParam<KeysCase> {};

// Watches on a thread of its own, as the watcher does, until the server goes away.
class Watching {
 public:
  Watching() : thread_([this] { Watch(); }) {
    std::unique_lock lock(m_);
    changed_.wait(lock, [this] { return started_; });
  }
  ~Watching() { thread_.join(); }
  bool available() const { return available_; }
  // Waits up to `seconds` for at least n presses and returns how many there are by then.
  int WaitForPresses(int n, double seconds) {
    std::unique_lock lock(m_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return presses_ >= n; });
    return presses_;
  }

 private:
  void Watch() {
    platform::EscapeKeyState escape;
    forms::PressDetector press;
    {
      std::lock_guard lock(m_);
      available_ = escape.Available();
      started_ = true;
    }
    changed_.notify_all();
    while (escape.Available()) {
      if (!press.Report(escape.Next())) continue;
      std::lock_guard lock(m_);
      ++presses_;
      changed_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable changed_;
  bool started_ = false, available_ = false;
  int presses_ = 0;
  std::thread thread_;
};

TEST_P(EscapeKeysOnX, CountOnePressEachTimeEscapeGoesDown) {
  XServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", server.display().c_str(), 1);
  Keyboard keyboard(server.display());
  ASSERT_TRUE(keyboard.Ok());
  ASSERT_EQ(keyboard.Keycodes(), std::make_pair(kFirstKeycode, kLastKeycode));
  for (int key : {kSecondEscape, kFirstKeycode, kLastKeycode}) keyboard.MapToEscape(key);

  Watching watching;
  std::istringstream actions(GetParam().keys);
  for (std::string a; actions >> a;) keyboard.Key(std::stoi(a.substr(1)), a[0] == '+');
  keyboard.Sync();
  // The watcher has all the events now: a busy machine may be slow to give it the time to read
  // them (up to 20 s), and one more press would follow at once.
  watching.WaitForPresses(GetParam().presses, 20);
  const int presses = watching.WaitForPresses(GetParam().presses + 1, 0.3);
  server.Stop();
  EXPECT_TRUE(watching.available());
  EXPECT_EQ(presses, GetParam().presses);
}

std::string Keys(std::initializer_list<int> keys) {
  std::string s;
  for (int k : keys) s += (k > 0 ? " +" : " -") + std::to_string(k > 0 ? k : -k);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EscapeKeysOnX,
    ::testing::Values(
        KeysCase{"nothing_pressed", "", 0}, KeysCase{"one_tap", Keys({kEscape, -kEscape}), 1},
        KeysCase{"two_taps", Keys({kEscape, -kEscape, kEscape, -kEscape}), 2},
        KeysCase{"another_key_is_no_escape", Keys({kLetter, -kLetter}), 0},
        KeysCase{"another_key_tapped_while_escape_is_held", Keys({kEscape, kLetter, -kLetter, -kEscape}), 1},
        KeysCase{"escape_tapped_while_another_key_is_held", Keys({kLetter, kEscape, -kEscape, -kLetter}), 1},
        KeysCase{"the_second_escape_key", Keys({kSecondEscape, -kSecondEscape}), 1},
        KeysCase{"escape_on_the_first_and_the_last_keycode",
                 Keys({kFirstKeycode, -kFirstKeycode, kLastKeycode, -kLastKeycode}), 2},
        KeysCase{"the_keys_beside_escape_keys_are_none", Keys({kDigit, -kDigit, kControl, -kControl}), 0},
        // Escape is down while either of its keys is: tapping one while the other is held is no
        // new press, and Escape comes up only when both have.
        KeysCase{"one_escape_key_held_the_other_tapped",
                 Keys({kEscape, kSecondEscape, -kSecondEscape, -kEscape}), 1},
        KeysCase{"the_second_escape_key_held_the_first_tapped",
                 Keys({kSecondEscape, kEscape, -kEscape, -kSecondEscape}), 1},
        KeysCase{"two_escape_keys_overlapping_in_turn",
                 Keys({kEscape, kSecondEscape, -kEscape, kEscape, -kSecondEscape, -kEscape}), 1},
        KeysCase{"both_up_then_a_new_press",
                 Keys({kEscape, kSecondEscape, -kEscape, -kSecondEscape, kEscape, -kEscape}), 2}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
