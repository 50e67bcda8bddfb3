// The strip's place and "above" on a real X server (a private Xvfb for each case), where the test
// itself is the window manager and the other clients: it takes the requests a manager takes, and
// answers them, or not, as the case wants; it maps panels that reserve edges.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

  xcb_window_t Window(xcb_window_t parent = XCB_NONE, int16_t x = 0, int16_t y = 0, uint16_t width = 50,
                      uint16_t height = 50) {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent == XCB_NONE ? root_ : parent, x, y, width, height,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
    Sync();
    return w;
  }
  xcb_window_t Root() const { return root_; }
  void Cardinals(xcb_window_t w, const char* property, const std::vector<uint32_t>& values) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(property), XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(values.size()), values.data());
    Sync();
  }
  std::vector<uint32_t> Cardinals(xcb_window_t w, const char* property) {
    auto r = Own(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, Atom(property), XCB_ATOM_CARDINAL, 0, 16), nullptr));
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return {v, v + xcb_get_property_value_length(r.get()) / 4};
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
  // `removed` counts the requests to remove a state, by the state.
  int Serve(std::chrono::milliseconds time, const std::function<void()>& answer,
            std::map<xcb_atom_t, int>* removed = nullptr) {
    int adds = 0;
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      while (auto ev = Own(xcb_poll_for_event(c_))) {
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev.get());
        if (m->type == state_ && m->data.data32[0] == 0 && removed != nullptr)
          ++(*removed)[m->data.data32[1]];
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

// The program's side: the connection its toolkit holds, the Desktop lent it, and the event loop
// that feeds the Desktop (here on a thread of its own, started by Keep).
class Program {
 public:
  explicit Program(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~Program() {
    stop_ = true;
    if (loop_.joinable()) loop_.join();
    keeper_.reset();
    desktop_.reset();
    xcb_disconnect(c_);
  }
  platform::Desktop& Desktop(xcb_window_t window) {
    if (!desktop_) desktop_ = std::make_unique<platform::Desktop>(c_, window);
    return *desktop_;
  }
  // Keeps `window` above from now on; afterwards the Desktop is the loop's.
  void Keep(xcb_window_t window) {
    keeper_ = std::make_unique<platform::AboveKeeper>(Desktop(window), window);
    // The keeper's watch reaches the server before the case maps the strip: the program maps it on
    // this same connection, after its keeper, but the case's manager maps it from its own.
    Own(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    Loop();
  }
  void Loop() {
    loop_ = std::thread([this] {
      while (!stop_) {
        while (auto ev = Own(xcb_poll_for_event(c_))) desktop_->Handle(ev.get());
        desktop_->Tick();
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        ::poll(&fd, 1, 10);
      }
    });
  }
  int Asked() const { return keeper_->Asked(); }

 private:
  xcb_connection_t* c_;
  std::unique_ptr<platform::Desktop> desktop_;
  std::unique_ptr<platform::AboveKeeper> keeper_;
  std::atomic<bool> stop_{false};
  std::thread loop_;
};

class AboveKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_.display().empty()) GTEST_SKIP() << "no Xvfb";
    manager_ = std::make_unique<Manager>(server_.display());
    ASSERT_TRUE(manager_->Ok());
    strip_ = manager_->Window();
    other_ = manager_->Window();
  }
  // The program keeping the strip above.
  std::unique_ptr<Program> Keeper() {
    auto program = std::make_unique<Program>(server_.display());
    program->Keep(strip_);
    return program;
  }

  XServer server_;
  std::unique_ptr<Manager> manager_;
  xcb_window_t strip_ = XCB_NONE, other_ = XCB_NONE;
};

TEST_F(AboveKeeper, EveryShowAsksOnceAndAShowTheManagerGrantedAsksNoMore) {
  const auto keeper = Keeper();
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
  EXPECT_EQ(keeper->Asked(), 2);
}

TEST_F(AboveKeeper, AboveDroppedBeforeTheManagerGrantedItIsAskedForAgain) {
  const auto keeper = Keeper();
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
    const auto keeper = Keeper();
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
    EXPECT_EQ(keeper->Asked() - 1, c.asks) << c.what;
    m.Unmap(strip_);
  }
}

TEST_F(AboveKeeper, AManagerThatKeepsAnOrdinaryWindowOverTheStripIsAskedOnlyAFewTimes) {
  const auto keeper = Keeper();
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
  const auto keeper = Keeper();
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

// mutter and marco flag a window shown without the keyboard under the focused window: the
// program wanted no attention, and says so once per show; a later flag is left to the user.
TEST_F(AboveKeeper, AShowFlaggedAsWantingAttentionIsToldItWantsNone) {
  const auto keeper = Keeper();
  Manager& m = *manager_;
  const xcb_atom_t attention = m.Atom("_NET_WM_STATE_DEMANDS_ATTENTION");
  const auto flagged = [&] {
    m.State(strip_, {m.Above(), attention});
    m.Stack({other_, strip_});
  };
  for (int show = 1; show <= 2; ++show) {
    std::map<xcb_atom_t, int> removed;
    m.Map(strip_);
    m.Serve(1000ms, flagged, &removed);
    EXPECT_EQ(removed[attention], 1) << "show " << show;
    // Flagged again: something else wants the user now.
    m.State(strip_, {m.Above()});
    m.State(strip_, {m.Above(), attention});
    removed.clear();
    m.Serve(
        800ms, [] {}, &removed);
    EXPECT_EQ(removed[attention], 0) << "show " << show;
    m.Unmap(strip_);
  }
}

}  // namespace

namespace {

// The screen is 320x200, split in two monitors as a user may split it: left 0..159, right 160..319.
class DesktopPlace : public AboveKeeper {
 protected:
  // A panel's window, mapped, reserving edges as `strut` says: the 12 values of a partial strut,
  // or the 4 of a plain one.
  xcb_window_t Panel(const std::vector<uint32_t>& strut) {
    Manager& m = *manager_;
    const xcb_window_t panel = m.Window();
    m.Cardinals(panel, strut.size() == 12 ? "_NET_WM_STRUT_PARTIAL" : "_NET_WM_STRUT", strut);
    m.Map(panel);
    return panel;
  }
  platform::ScreenRect Area(platform::ScreenRect monitor) {
    if (!program_) program_ = std::make_unique<Program>(server_.display());
    return program_->Desktop(strip_).WorkArea(strip_, monitor).value_or(platform::ScreenRect{-1, -1, -1, -1});
  }
  std::unique_ptr<Program> program_;
};

constexpr platform::ScreenRect kWhole{0, 0, 320, 200}, kLeft{0, 0, 160, 200}, kRight{160, 0, 160, 200};

TEST_F(DesktopPlace, WithoutAPublishedWorkAreaOnlyMappedPanelsReserveTheirEdge) {
  Manager& m = *manager_;
  const xcb_window_t panel = Panel({0, 0, 0, 30});
  EXPECT_EQ(Area(kWhole), (platform::ScreenRect{0, 0, 320, 170}));
  m.Unmap(panel);
  EXPECT_EQ(Area(kWhole), kWhole) << "a hidden panel still counted";
  m.Map(panel);
  EXPECT_EQ(Area(kWhole), (platform::ScreenRect{0, 0, 320, 170}));
}

// Which monitor a panel's strut lies on: its edge and its extent along that edge.
TEST_F(DesktopPlace, APanelReservesSpaceOnlyOnTheMonitorItLiesOn) {
  struct Case {
    const char* what;
    std::vector<uint32_t> strut;
    platform::ScreenRect monitor, area;
  };
  const std::vector<Case> cases = {
      {"bottom of the right monitor, seen from it",
       {0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 160, 319},
       kRight,
       {160, 0, 160, 180}},
      {"bottom of the right monitor, seen from the left",
       {0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 160, 319},
       kLeft,
       kLeft},
      {"top of the left monitor", {0, 0, 25, 0, 0, 0, 0, 0, 0, 159, 0, 0}, kLeft, {0, 25, 160, 175}},
      {"top of the left monitor, from the right", {0, 0, 25, 0, 0, 0, 0, 0, 0, 159, 0, 0}, kRight, kRight},
      {"the screen's right edge", {0, 15, 0, 0, 0, 0, 0, 199, 0, 0, 0, 0}, kRight, {160, 0, 145, 200}},
      {"the screen's right edge, from the left", {0, 15, 0, 0, 0, 0, 0, 199, 0, 0, 0, 0}, kLeft, kLeft},
      {"left edge, upper half only", {12, 0, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0}, kLeft, {12, 0, 148, 200}},
      // A right monitor 150 high over a 200 high screen: its bottom panel reserves 50 + 20.
      {"bottom of a shorter monitor",
       {0, 0, 0, 70, 0, 0, 0, 0, 0, 0, 160, 319},
       {160, 0, 160, 150},
       {160, 0, 160, 130}},
      {"a plain strut, along the whole edge", {0, 0, 0, 30}, kLeft, {0, 0, 160, 170}},
  };
  Manager& m = *manager_;
  for (const Case& c : cases) {
    const xcb_window_t panel = Panel(c.strut);
    EXPECT_EQ(Area(c.monitor), c.area) << c.what;
    m.Unmap(panel);
  }
}

// One rectangle for the whole desktop: where the panels' struts make it, it says nothing about
// one monitor of two; where they do not (a manager's own bar without a strut, a manager that
// leaves others' struts out), its cut is taken on every monitor.
TEST_F(DesktopPlace, APublishedWorkAreaIsTakenOnAMonitorOnlyWhereNoStrutMakesIt) {
  struct Case {
    const char* what;
    std::vector<uint32_t> published;
    platform::ScreenRect whole, left, right;
  };
  const std::vector<Case> cases = {
      {"the panel's cut, published for the whole desktop",
       {0, 0, 320, 180},
       {0, 0, 320, 180},
       {0, 0, 160, 180},
       kRight},
      {"a bar's cut the panel does not make, the panel left out",
       {0, 0, 320, 190},
       {0, 0, 320, 190},
       {0, 0, 160, 180},
       {160, 0, 160, 190}},
      {"a bar deeper than the panel, and one at the top",
       {0, 8, 320, 162},
       {0, 8, 320, 162},
       {0, 8, 160, 162},
       {160, 8, 160, 162}},
  };
  Manager& m = *manager_;
  Panel({0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 159});
  for (const Case& c : cases) {
    m.Cardinals(m.Root(), "_NET_WORKAREA", c.published);
    EXPECT_EQ(Area(kWhole), c.whole) << c.what;
    EXPECT_EQ(Area(kLeft), c.left) << c.what;
    EXPECT_EQ(Area(kRight), c.right) << c.what;
  }
}

// The toolkit's size of a monitor, scaled and turned back, can be a pixel off (1280 at 3 comes
// back as 1281): the monitor is the one the server lists at that corner.
TEST_F(DesktopPlace, AMonitorIsTheOneTheServerListsAtItsCorner) {
  const auto xrandr = [&](const std::string& arguments) {
    return std::system(
        ("DISPLAY=" + server_.display() + " xrandr " + arguments + " >/dev/null 2>&1").c_str());
  };
  if (xrandr("--listmonitors") != 0) GTEST_SKIP() << "no xrandr";
  Program program(server_.display());
  platform::Desktop& desktop = program.Desktop(strip_);
  EXPECT_EQ(desktop.Monitor({0, 0, 321, 201}), kWhole);
  ASSERT_EQ(xrandr("--setmonitor R 160/100x200/100+160+0 screen"), 0);
  ASSERT_EQ(xrandr("--setmonitor L 160/100x200/100+0+0 none"), 0);
  ASSERT_EQ(xrandr("--setmonitor M 100/100x100/100+0+0 none"), 0);  // a part of L, as a mirror
  struct Case {
    const char* what;
    platform::ScreenRect approx;
    std::optional<platform::ScreenRect> monitor;
  };
  const std::vector<Case> cases = {
      {"a pixel over", {160, 0, 161, 201}, kRight},
      {"a pixel short", {160, 0, 159, 199}, kRight},
      {"of two at one corner, the nearer in size", {0, 0, 159, 201}, kLeft},
      {"of two at one corner, the smaller", {0, 0, 99, 101}, platform::ScreenRect{0, 0, 100, 100}},
      {"no monitor at that corner", {1, 0, 160, 200}, std::nullopt},
      {"a monitor's edge, not its corner", {160, 5, 160, 195}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop.Monitor(c.approx), c.monitor) << c.what;
}

TEST_F(DesktopPlace, AFrameIsTheAnnouncedOneOrElseTheWindowTheManagerPutTheStripInto) {
  Manager& m = *manager_;
  Program program(server_.display());
  platform::Desktop& desktop = program.Desktop(strip_);
  EXPECT_EQ(desktop.Frame(strip_), std::nullopt) << "an unframed window has a frame";
  const xcb_window_t frame = m.Window(XCB_NONE, 10, 10, 60, 75);
  xcb_window_t client = m.Window(frame, 3, 20, 50, 50);
  EXPECT_EQ(desktop.Frame(client), (platform::FrameExtents{3, 7, 20, 5}));
  m.Cardinals(client, "_NET_FRAME_EXTENTS", {1, 1, 22, 4});
  EXPECT_EQ(desktop.Frame(client), (platform::FrameExtents{1, 1, 22, 4}));
}

// The dock's questions asked at once answer as each call alone: the frame, the monitor the server
// lists (not the toolkit's pixel-off size of it), that monitor's work area, the window's place.
TEST_F(DesktopPlace, ADocksQuestionsAskedTogetherAnswerAsEachAlone) {
  const auto xrandr = [&](const std::string& arguments) {
    return std::system(
        ("DISPLAY=" + server_.display() + " xrandr " + arguments + " >/dev/null 2>&1").c_str());
  };
  Manager& m = *manager_;
  const xcb_window_t frame = m.Window(XCB_NONE, 170, 120, 60, 75);
  const xcb_window_t framed = m.Window(frame, 3, 20, 50, 50);
  Panel({0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 160, 319});  // along the bottom of the right half
  Program program(server_.display());
  platform::Desktop& desktop = program.Desktop(strip_);
  struct Case {
    const char* what;
    std::function<void()> before;
    xcb_window_t window;
    platform::ScreenRect approx;
  };
  const std::vector<Case> cases = {
      {"unframed, no published work area, the whole screen", [] {}, strip_, kWhole},
      {"framed, no published work area", [] {}, framed, kWhole},
      {"announced frame, a published work area",
       [&] {
         m.Cardinals(framed, "_NET_FRAME_EXTENTS", {1, 1, 22, 4});
         m.Cardinals(m.Root(), "_NET_WORKAREA", {0, 0, 320, 169});
       },
       framed, kWhole},
      {"the right monitor of two, a pixel over",
       [&] {
         if (xrandr("--setmonitor R 160/100x200/100+160+0 screen") != 0 ||
             xrandr("--setmonitor L 160/100x200/100+0+0 none") != 0)
           GTEST_SKIP() << "no xrandr";
       },
       framed,
       {160, 0, 161, 201}},
  };
  for (const Case& c : cases) {
    c.before();
    if (IsSkipped()) return;
    const platform::Desktop::View view = desktop.Look(c.window, c.approx);
    const std::optional<platform::ScreenRect> monitor = desktop.Monitor(c.approx);
    EXPECT_EQ(view.frame, desktop.Frame(c.window)) << c.what;
    EXPECT_EQ(view.monitor, monitor) << c.what;
    EXPECT_EQ(view.workArea, desktop.WorkArea(c.window, monitor.value_or(c.approx))) << c.what;
    EXPECT_EQ(view.placed, desktop.Placed(c.window)) << c.what;
    EXPECT_NE(view.workArea, std::nullopt) << c.what;
    EXPECT_NE(view.placed, std::nullopt) << c.what;
  }
}

TEST_F(DesktopPlace, AnOpacityTheManagerWritesOverIsSaidAgain) {
  Manager& m = *manager_;
  const xcb_window_t frame = m.Window(XCB_NONE, 0, 0, 60, 75);
  const xcb_window_t client = m.Window(frame, 1, 20, 50, 50);
  Program program(server_.display());
  program.Desktop(client).SetOpacity(client, 200);
  program.Loop();
  const std::vector<uint32_t> ours{200 * 0x01010101u};
  for (int i = 0; i < 100 && m.Cardinals(frame, "_NET_WM_WINDOW_OPACITY") != ours; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(m.Cardinals(frame, "_NET_WM_WINDOW_OPACITY"), ours);
  // A click into the strip: the manager writes its own "opaque" into the frame.
  m.Cardinals(frame, "_NET_WM_WINDOW_OPACITY", {0xffff'ffff});
  for (int i = 0; i < 100 && m.Cardinals(frame, "_NET_WM_WINDOW_OPACITY") != ours; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(m.Cardinals(frame, "_NET_WM_WINDOW_OPACITY"), ours);
  EXPECT_EQ(m.Cardinals(client, "_NET_WM_WINDOW_OPACITY"), ours);
}

}  // namespace
