#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/desktop_x11.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAsksInARow = 6;                            // per show
constexpr auto kRefill = std::chrono::seconds(10);        // one more ask once those are spent
constexpr auto kBurst = std::chrono::milliseconds(100);   // the events of one change, judged together
constexpr auto kAnswer = std::chrono::milliseconds(300);  // the manager's turn after an ask
constexpr auto kAttentionAfterShow = std::chrono::seconds(3);

using x11::Answer;

// The 32-bit values of a property of any type (atoms, windows), empty when it is missing.
std::vector<uint32_t> Values(x11::Reply<xcb_get_property_reply_t> reply) {
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

std::vector<uint32_t> Values(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return Values(Answer(xcb_get_property_reply, c, cookie));
}

bool Has(const std::vector<uint32_t>& values, uint32_t value) {
  return value != XCB_ATOM_NONE && std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

struct AboveKeeper::Impl {
  const Desktop::Impl& d;
  xcb_window_t window = XCB_NONE;
  std::atomic<int> asked{0};

  explicit Impl(const Desktop::Impl& desktop) : d(desktop) {}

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
  Clock::time_point shownAt{};
  bool attentionTakenBack = false;

  bool Setup(xcb_window_t w) {
    window = w;
    xcb_connection_t* c = d.c;
    const xcb_get_window_attributes_cookie_t own = xcb_get_window_attributes(c, window);
    const xcb_get_window_attributes_cookie_t root = xcb_get_window_attributes(c, d.root);
    auto attributes = Answer(xcb_get_window_attributes_reply, c, own);
    auto rootAttributes = Answer(xcb_get_window_attributes_reply, c, root);
    if (!attributes) return false;  // no such window
    d.AddEvents(window, attributes->your_event_mask,
                XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    if (rootAttributes) d.AddEvents(d.root, rootAttributes->your_event_mask, XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(c);
    // Mapped before the watch began: that show counts too.
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) Shown();
    return true;
  }

  // Taken away and given again: a manager that believes the window above already (from the state
  // the toolkit wrote before the map) but stacks it among the others places it again.
  // A _NET_WM_STATE request for `state` (0 remove, 1 add), from an application.
  uint32_t Request(uint32_t action, xcb_atom_t state) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = d.state;
    message.data.data32[0] = action;
    message.data.data32[1] = state;
    message.data.data32[3] = 1;
    const uint32_t sequence =
        xcb_send_event(d.c, 0, d.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message))
            .sequence;
    xcb_flush(d.c);
    return sequence;
  }

  void Ask() {
    Request(0, d.above);
    askSequence = Request(1, d.above);
    xcb_flush(d.c);
    ++asked;
    askedAt = Clock::now();
    answerAwaited = true;
    answered = false;
    judgeAt = askedAt + kAnswer;
  }

  void Shown() {
    mapped = true;
    shownAt = Clock::now();
    attentionTakenBack = false;
    granted = userChoice = false;
    asks = kAsksInARow;
    refilled = Clock::now();
    Ask();
  }

  void Soon() {
    const Clock::time_point at = Clock::now() + kBurst;
    if (!judgeAt || *judgeAt > at) judgeAt = at;
  }

  bool HasAbove() {
    const std::vector<uint32_t> now = Values(d.c, AskProperty(d.c, window, d.state));
    // A manager that flags a window shown without the keyboard under the focused one (mutter,
    // marco) is told the show wanted no attention; one flag per show is taken back, later ones
    // (something the user should see) are left.
    if (!attentionTakenBack && Clock::now() < shownAt + kAttentionAfterShow && Has(now, d.demandsAttention)) {
      attentionTakenBack = true;
      Request(0, d.demandsAttention);
    }
    return Has(now, d.above);
  }

  // An ordinary window is listed above this one in the manager's stacking order (bottom first).
  bool Covered() {
    xcb_connection_t* c = d.c;
    const std::vector<uint32_t> order = Values(c, AskProperty(c, d.root, d.stacking));
    const auto self = std::find(order.begin(), order.end(), window);
    if (self == order.end()) return false;
    struct Asked {
      xcb_get_property_cookie_t state, type, transientFor;
    };
    std::vector<Asked> over;
    for (auto it = self + 1; it != order.end(); ++it)
      over.push_back({AskProperty(c, *it, d.state), AskProperty(c, *it, d.type),
                      AskProperty(c, *it, XCB_ATOM_WM_TRANSIENT_FOR)});
    bool covered = false;
    for (const Asked& a : over) {  // every reply taken, whatever the answer
      const std::vector<uint32_t> s = Values(c, a.state), t = Values(c, a.type),
                                  owner = Values(c, a.transientFor);
      const bool ordinaryType = t.empty() || t[0] == d.normal || t[0] == d.dialog;
      if (ordinaryType && !Has(s, d.above) && !Has(s, d.fullScreen) && !Has(s, d.hidden) &&
          !Has(owner, window))
        covered = true;
    }
    return covered;
  }

  void Judge() {
    if (!mapped) return;
    const bool hasAbove = HasAbove();
    if (userChoice) return;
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
        const bool ownState = p->window == window && p->atom == d.state;
        if (ownState && ev->full_sequence >= askSequence) answered = true;
        if (mapped && (ownState || (p->window == d.root && p->atom == d.stacking))) Soon();
        break;
      }
      default: break;
    }
  }
};

void KeeperHandle(AboveKeeper::Impl& keeper, const xcb_generic_event_t* event) { keeper.Handle(event); }

std::optional<std::chrono::steady_clock::time_point> KeeperDue(const AboveKeeper::Impl& keeper) {
  return keeper.judgeAt;
}

void KeeperTick(AboveKeeper::Impl& keeper) {
  if (!keeper.judgeAt || Clock::now() < *keeper.judgeAt) return;
  keeper.judgeAt.reset();
  if (keeper.d.Ok()) keeper.Judge();
}

AboveKeeper::AboveKeeper(Desktop& desktop, std::uint32_t window)
    : desktop_(desktop), impl_(std::make_unique<Impl>(*desktop.impl_)) {
  if (!desktop.impl_->Ok() || desktop.impl_->keeper != nullptr || !impl_->Setup(window)) return;
  desktop.impl_->keeper = impl_.get();
}

AboveKeeper::~AboveKeeper() {
  if (desktop_.impl_->keeper == impl_.get()) desktop_.impl_->keeper = nullptr;
}

int AboveKeeper::Asked() const { return impl_->asked; }

}  // namespace platform
