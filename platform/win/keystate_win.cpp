#include <windows.h>

#include <deque>

#include "platform/keystate.h"

namespace platform {
namespace {

// A low-level keyboard hook, removed when its owner goes.
class KeyboardHook {
 public:
  explicit KeyboardHook(HOOKPROC proc)
      : hook_(SetWindowsHookExW(WH_KEYBOARD_LL, proc, GetModuleHandleW(nullptr), 0)) {}
  ~KeyboardHook() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  }
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;
  bool Set() const { return hook_ != nullptr; }

 private:
  HHOOK hook_;
};

// The hook runs on the thread that set it, inside that thread's wait for messages: what it saw
// of Escape, oldest first.
thread_local std::deque<EscapeKeyState::Report>* escapeEvents = nullptr;
thread_local bool lastEscapeDown = false;  // the last event the hook told, of whichever key

LRESULT CALLBACK WatchEscape(int code, WPARAM message, LPARAM data) {
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
  if (code == HC_ACTION && escapeEvents != nullptr && key->vkCode == VK_ESCAPE) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    // A release that reached no window (under wine: the key let go while the focus moved from a
    // window just hidden) would make the next press look like the key held down. The key state
    // is the one before this event, and any Escape key's release clears it: a press while it is
    // up that follows a press the hook told is a new press, all keys' releases told first where
    // they were missed; a down while it is down is a repeat, or another key giving Escape.
    if (down && lastEscapeDown && GetAsyncKeyState(VK_ESCAPE) >= 0) escapeEvents->push_back({});
    // Keys that give Escape are told apart by their scan codes (and the extended keys' prefix).
    const unsigned id = key->scanCode | ((key->flags & LLKHF_EXTENDED) != 0 ? 0x100u : 0u);
    escapeEvents->push_back({down, down, id});
    lastEscapeDown = down;
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // the wait ends: there is news
  }
  return CallNextHookEx(nullptr, code, message, data);  // every key goes on to its program
}

}  // namespace

struct EscapeKeyState::Impl {
  std::deque<Report> events;  // as the hook saw them
  KeyboardHook hook{WatchEscape};
  bool lookedOnce = false;

  Impl() { escapeEvents = &events; }
  ~Impl() { escapeEvents = nullptr; }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Each press and release as it happens, however close together.
  Report NextEvent() {
    MSG msg;
    while (events.empty()) {
      if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return {};
      DispatchMessageW(&msg);
    }
    const Report next = events.front();
    events.pop_front();
    return next;
  }

  // Where no hook could be set: the key polled every 100 ms. The high bit: down now. The low
  // bit: pressed since the previous call, so that a press between two polls is not lost.
  static Report Poll() {
    Sleep(100);
    const SHORT state = GetAsyncKeyState(VK_ESCAPE);
    return {state < 0, (state & 1) != 0};
  }
};

EscapeKeyState::EscapeKeyState() : impl_(std::make_unique<Impl>()) {}
EscapeKeyState::~EscapeKeyState() = default;
bool EscapeKeyState::Available() const { return true; }

EscapeKeyState::Report EscapeKeyState::Next() {
  if (!impl_->lookedOnce) {
    impl_->lookedOnce = true;
    // At once, the key as it is now; a "pressed since" left from before the start is dropped.
    return {GetAsyncKeyState(VK_ESCAPE) < 0, false};
  }
  return impl_->hook.Set() ? impl_->NextEvent() : Impl::Poll();
}

}  // namespace platform
