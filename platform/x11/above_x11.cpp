#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/posix/fd.h"
#include "platform/x11/connection.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAsksInARow = 6;                            // per show
constexpr auto kRefill = std::chrono::seconds(10);        // one more ask once those are spent
constexpr auto kBurst = std::chrono::milliseconds(100);   // the events of one change, judged together
constexpr auto kAnswer = std::chrono::milliseconds(300);  // the manager's turn after an ask

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto reply = Own(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a property of any type (atoms, windows), empty when it is missing.
std::vector<uint32_t> Values(Reply<xcb_get_property_reply_t> reply) {
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

std::vector<uint32_t> Values(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return Values(Own(xcb_get_property_reply(c, cookie, nullptr)));
}

bool Has(const std::vector<uint32_t>& values, uint32_t value) {
  return value != XCB_ATOM_NONE && std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

struct AboveKeeper::Impl {
  x11::Connection x;
  xcb_window_t window = XCB_NONE;
  xcb_atom_t state = XCB_ATOM_NONE, above = XCB_ATOM_NONE, fullScreen = XCB_ATOM_NONE, hidden = XCB_ATOM_NONE;
  xcb_atom_t stacking = XCB_ATOM_NONE, type = XCB_ATOM_NONE, normal = XCB_ATOM_NONE, dialog = XCB_ATOM_NONE;
  Fd wakeRead, wakeWrite;  // a byte here ends the watch
  std::thread thread;
  std::atomic<int> asked{0};

  // Of the current show.
  bool mapped = false;
  bool granted = false;        // the manager answered, and the window was above then
  bool userChoice = false;     // "above" taken away after it was granted: left so until the next show
  bool answerAwaited = false;  // asked, and "above" not yet seen in the window's state since
  bool answered = false;       // the window's state changed after the ask reached the server
  uint32_t askSequence = 0;    // of the ask's last request: later events come after it
  int asks = 0;                // left in a row
  Clock::time_point refilled{}, askedAt{};
  std::optional<Clock::time_point> judgeAt;

  bool Setup(xcb_window_t w) {
    window = w;
    xcb_connection_t* c = x.get();
    state = Atom(c, "_NET_WM_STATE");
    above = Atom(c, "_NET_WM_STATE_ABOVE");
    fullScreen = Atom(c, "_NET_WM_STATE_FULLSCREEN");
    hidden = Atom(c, "_NET_WM_STATE_HIDDEN");
    stacking = Atom(c, "_NET_CLIENT_LIST_STACKING");
    type = Atom(c, "_NET_WM_WINDOW_TYPE");
    normal = Atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    dialog = Atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    const uint32_t own = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    const uint32_t root = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (Own(xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &own))))
      return false;  // no such window
    Own(xcb_request_check(c, xcb_change_window_attributes_checked(c, x.Root(), XCB_CW_EVENT_MASK, &root)));
    // Mapped before the watch began: that show counts too.
    auto attributes = Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) Shown();
    return true;
  }

  // Taken away and given again: a manager that believes the window above already (from the state
  // the toolkit wrote before the map) but stacks it among the others places it again.
  void Ask() {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = state;
    message.data.data32[1] = above;
    message.data.data32[3] = 1;               // from an application
    for (const uint32_t action : {0u, 1u}) {  // remove, add
      message.data.data32[0] = action;
      askSequence = xcb_send_event(x.get(), 0, x.Root(),
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                   reinterpret_cast<const char*>(&message))
                        .sequence;
    }
    xcb_flush(x.get());
    ++asked;
    askedAt = Clock::now();
    answerAwaited = true;
    answered = false;
    judgeAt = askedAt + kAnswer;
  }

  void Shown() {
    mapped = true;
    granted = userChoice = false;
    asks = kAsksInARow;
    refilled = Clock::now();
    Ask();
  }

  void Soon() {
    const Clock::time_point at = Clock::now() + kBurst;
    if (!judgeAt || *judgeAt > at) judgeAt = at;
  }

  bool HasAbove() { return Has(Values(x.get(), AskProperty(x.get(), window, state)), above); }

  // An ordinary window is listed above this one in the manager's stacking order (bottom first).
  bool Covered() {
    xcb_connection_t* c = x.get();
    const std::vector<uint32_t> order = Values(c, AskProperty(c, x.Root(), stacking));
    const auto self = std::find(order.begin(), order.end(), window);
    if (self == order.end()) return false;
    struct Asked {
      xcb_get_property_cookie_t state, type, transientFor;
    };
    std::vector<Asked> over;
    for (auto it = self + 1; it != order.end(); ++it)
      over.push_back({AskProperty(c, *it, state), AskProperty(c, *it, type),
                      AskProperty(c, *it, XCB_ATOM_WM_TRANSIENT_FOR)});
    bool covered = false;
    for (const Asked& a : over) {  // every reply taken, whatever the answer
      const std::vector<uint32_t> s = Values(c, a.state), t = Values(c, a.type),
                                  owner = Values(c, a.transientFor);
      const bool ordinaryType = t.empty() || t[0] == normal || t[0] == dialog;
      if (ordinaryType && !Has(s, above) && !Has(s, fullScreen) && !Has(s, hidden) && !Has(owner, window))
        covered = true;
    }
    return covered;
  }

  void Judge() {
    if (!mapped || userChoice) return;
    const bool hasAbove = HasAbove();
    // Only the manager's own answer, never a state it wrote before it had the ask.
    if (hasAbove && answered) answerAwaited = false;
    const bool covered = Covered();
    if (hasAbove && !covered) {
      if (!answerAwaited) granted = true;
      return;
    }
    if (!hasAbove && granted && !answerAwaited) {
      userChoice = true;
      return;
    }
    const Clock::time_point now = Clock::now();
    if (now < askedAt + kAnswer) {
      judgeAt = askedAt + kAnswer;
      return;
    }
    if (asks == 0 && now >= refilled + kRefill) {
      asks = 1;
      refilled = now;
    }
    if (asks == 0) {
      judgeAt = refilled + kRefill;
      return;
    }
    --asks;
    Ask();
  }

  void Handle(const xcb_generic_event_t* ev) {
    switch (ev->response_type & 0x7f) {
      case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window == window) Shown();
        break;
      case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window == window) {
          mapped = false;
          judgeAt.reset();
        }
        break;
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window == window) mapped = false;
        break;
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
        const bool ownState = p->window == window && p->atom == state;
        if (ownState && ev->full_sequence >= askSequence) answered = true;
        if (mapped && (ownState || (p->window == x.Root() && p->atom == stacking))) Soon();
        break;
      }
      default: break;
    }
  }

  void Watch() {
    for (;;) {
      while (auto ev = Own(xcb_poll_for_event(x.get()))) Handle(ev.get());
      if (!x.Ok()) return;  // the server went away
      int timeout = -1;
      if (judgeAt) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*judgeAt - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
      }
      pollfd fds[] = {{xcb_get_file_descriptor(x.get()), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
      if (timeout != 0 && ::poll(fds, 2, timeout) < 0) continue;  // interrupted
      if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) return;
      if (judgeAt && Clock::now() >= *judgeAt) {
        judgeAt.reset();
        Judge();
      }
    }
  }
};

AboveKeeper::AboveKeeper(std::uint32_t window) : impl_(std::make_unique<Impl>()) {
  int ends[2];
  if (!impl_->x.Ok() || ::pipe2(ends, O_CLOEXEC) != 0) return;
  impl_->wakeRead = Fd(ends[0]);
  impl_->wakeWrite = Fd(ends[1]);
  if (!impl_->Setup(window)) return;
  impl_->thread = std::thread([impl = impl_.get()] { impl->Watch(); });
}

AboveKeeper::~AboveKeeper() {
  if (!impl_->thread.joinable()) return;
  const char end = 0;
  [[maybe_unused]] const ssize_t said = ::write(impl_->wakeWrite.get(), &end, 1);
  impl_->thread.join();
}

int AboveKeeper::Asked() const { return impl_->asked; }

}  // namespace platform
