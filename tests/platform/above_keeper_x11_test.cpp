// The strip's "above" on a real X server (a private Xvfb for each case), where the test itself is
// the window manager: it takes the requests a manager takes, and answers them, or not, as the
// case wants.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/PrivateXServer.h"
#include "platform/desktop.h"

namespace {

using namespace std::chrono_literals;

template <class T>
std::unique_ptr<T, decltype(&std::free)> Own(T* reply) {
  return {reply, &std::free};
}

using XServer = testfiles::PrivateXServer;

// The window manager of the case: holds the root's redirection, so that the _NET_WM_STATE
// requests come to it, and writes the window's state and the stacking order as it decides.
class Manager {
 public:
  explicit Manager(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    ok_ = !Own(
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &redirect)));
    state_ = Atom("_NET_WM_STATE");
    above_ = Atom("_NET_WM_STATE_ABOVE");
  }
  ~Manager() { xcb_disconnect(c_); }
  bool Ok() const { return ok_ && xcb_connection_has_error(c_) == 0; }
  xcb_atom_t Atom(const char* name) {
    auto r = Own(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  xcb_atom_t Above() const { return above_; }

  xcb_window_t Window() {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    Sync();
    return w;
  }
  void Map(xcb_window_t w) {
    xcb_map_window(c_, w);
    Sync();
  }
  void Unmap(xcb_window_t w) {
    xcb_unmap_window(c_, w);
    Sync();
  }
  void Atoms(xcb_window_t w, xcb_atom_t property, const std::vector<xcb_atom_t>& values) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(values.size()), values.data());
    Sync();
  }
  void State(xcb_window_t w, const std::vector<xcb_atom_t>& states) { Atoms(w, state_, states); }
  // Bottom first, as _NET_CLIENT_LIST_STACKING lists them.
  void Stack(const std::vector<xcb_window_t>& order) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW,
                        32, static_cast<uint32_t>(order.size()), order.data());
    Sync();
  }
  void TransientFor(xcb_window_t w, xcb_window_t owner) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &owner);
    Sync();
  }

  // Takes the requests that come within `time`, answering each "add above" with `answer`; the
  // number of them.
  int Serve(std::chrono::milliseconds time, const std::function<void()>& answer) {
    int adds = 0;
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      while (auto ev = Own(xcb_poll_for_event(c_))) {
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev.get());
        if (m->type != state_ || m->data.data32[1] != above_ || m->data.data32[0] != 1) continue;
        ++adds;
        answer();
      }
      std::this_thread::sleep_for(10ms);
    }
    return adds;
  }

 private:
  void Sync() { Own(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t state_ = XCB_ATOM_NONE, above_ = XCB_ATOM_NONE;
  bool ok_ = false;
};

class AboveKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_.display().empty()) GTEST_SKIP() << "no Xvfb";
    ::setenv("DISPLAY", server_.display().c_str(), 1);
    manager_ = std::make_unique<Manager>(server_.display());
    ASSERT_TRUE(manager_->Ok());
    strip_ = manager_->Window();
    other_ = manager_->Window();
  }

  XServer server_;
  std::unique_ptr<Manager> manager_;
  xcb_window_t strip_ = XCB_NONE, other_ = XCB_NONE;
};

TEST_F(AboveKeeper, EveryShowAsksOnceAndAShowTheManagerGrantedAsksNoMore) {
  platform::AboveKeeper keeper(strip_);
  Manager& m = *manager_;
  const auto grant = [&] {
    m.State(strip_, {m.Above()});
    m.Stack({other_, strip_});
  };
  for (int show = 1; show <= 2; ++show) {
    m.Map(strip_);
    EXPECT_EQ(m.Serve(1500ms, grant), 1) << "show " << show;
    m.Unmap(strip_);
  }
  EXPECT_EQ(keeper.Asked(), 2);
}

TEST_F(AboveKeeper, AboveDroppedBeforeTheManagerGrantedItIsAskedForAgain) {
  platform::AboveKeeper keeper(strip_);
  Manager& m = *manager_;
  int answers = 0;
  m.Map(strip_);
  // Taken in late: the first answer drops "above" (and stacks the strip among the others).
  EXPECT_EQ(m.Serve(2000ms,
                    [&] {
                      m.State(strip_, ++answers == 1 ? std::vector<xcb_atom_t>{} : std::vector{m.Above()});
                      m.Stack(answers == 1 ? std::vector{strip_, other_} : std::vector{other_, strip_});
                    }),
            2);
}

// Windows over the strip that it leaves there: its own dialog, a full-screen window, another
// window kept above, a minimised window, a panel. An ordinary window over it is asked about.
TEST_F(AboveKeeper, OnlyAnOrdinaryWindowStackedOverTheStripIsAskedAbout) {
  Manager& m = *manager_;
  struct Case {
    const char* what;
    std::function<void(xcb_window_t)> make;
    int asks;  // after the first
  };
  const std::vector<Case> cases = {
      {"an ordinary window", [](xcb_window_t) {}, 1},
      {"a dialog of another program",
       [&](xcb_window_t w) {
         m.Atoms(w, m.Atom("_NET_WM_WINDOW_TYPE"), {m.Atom("_NET_WM_WINDOW_TYPE_DIALOG")});
       },
       1},
      {"the strip's own dialog", [&](xcb_window_t w) { m.TransientFor(w, strip_); }, 0},
      {"a full-screen window", [&](xcb_window_t w) { m.State(w, {m.Atom("_NET_WM_STATE_FULLSCREEN")}); }, 0},
      {"another window kept above", [&](xcb_window_t w) { m.State(w, {m.Above()}); }, 0},
      {"a minimised window", [&](xcb_window_t w) { m.State(w, {m.Atom("_NET_WM_STATE_HIDDEN")}); }, 0},
      {"a panel",
       [&](xcb_window_t w) {
         m.Atoms(w, m.Atom("_NET_WM_WINDOW_TYPE"), {m.Atom("_NET_WM_WINDOW_TYPE_DOCK")});
       },
       0},
  };
  for (const Case& c : cases) {
    const xcb_window_t over = m.Window();
    c.make(over);
    platform::AboveKeeper keeper(strip_);
    bool first = true;
    m.Map(strip_);
    m.Serve(1000ms, [&] {
      m.State(strip_, {m.Above()});
      m.Stack({other_, strip_});
      // Once the show is granted, the window comes over the strip; asked again, the manager
      // stacks the strip above it.
      m.Stack(first ? std::vector{other_, strip_, over} : std::vector{other_, over, strip_});
      first = false;
    });
    EXPECT_EQ(keeper.Asked() - 1, c.asks) << c.what;
    m.Unmap(strip_);
  }
}

TEST_F(AboveKeeper, AManagerThatKeepsAnOrdinaryWindowOverTheStripIsAskedOnlyAFewTimes) {
  platform::AboveKeeper keeper(strip_);
  Manager& m = *manager_;
  m.Map(strip_);
  // "above" in its state, and the other window stacked over it all the same, after every ask.
  EXPECT_EQ(m.Serve(4000ms,
                    [&] {
                      m.State(strip_, {m.Above()});
                      m.Stack({strip_, other_});
                    }),
            1 + 6);
}

TEST_F(AboveKeeper, AboveTheUserTookAwayStaysAwayUntilTheNextShow) {
  platform::AboveKeeper keeper(strip_);
  Manager& m = *manager_;
  const auto grant = [&] {
    m.State(strip_, {m.Above()});
    m.Stack({other_, strip_});
  };
  m.Map(strip_);
  ASSERT_EQ(m.Serve(1000ms, grant), 1);
  // The frame menu's "always on top" unticked: the manager takes "above" away, and another
  // window comes over the strip.
  m.State(strip_, {});
  m.Stack({strip_, other_});
  EXPECT_EQ(m.Serve(1500ms, grant), 0);
  m.Unmap(strip_);
  m.Map(strip_);
  EXPECT_EQ(m.Serve(1000ms, grant), 1);
}

}  // namespace
