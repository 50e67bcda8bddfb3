#include "platform/x11/desktop_x11.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/desktop.h"

namespace platform {

namespace {

using x11::Answer;
using x11::Own;
using x11::Reply;

// The 32-bit values of a property, empty when it is missing or of another format.
std::vector<uint32_t> Cardinals(Reply<xcb_get_property_reply_t> reply) {
  return x11::Values32(std::move(reply));
}

std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  return Cardinals(Answer(xcb_get_property_reply, c,
                          xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1024)));
}

enum class Edge { kLeft, kRight, kTop, kBottom };
struct Band {
  Edge edge;
  ScreenRect rect;  // in root coordinates
};

// The bands one window's strut (its 12 values) reserves on a screen of that size.
void AddBands(std::vector<Band>& bands, const std::vector<uint32_t>& s, int width, int height) {
  const auto depthOf = [](uint32_t v, int limit) { return static_cast<int>(std::min<uint32_t>(v, limit)); };
  // From start to end, both included, within 0..limit.
  const auto along = [](uint32_t start, uint32_t end, int limit) {
    const int from = static_cast<int>(std::min<uint32_t>(start, static_cast<uint32_t>(limit)));
    const int to = static_cast<int>(std::min<uint32_t>(end, static_cast<uint32_t>(limit - 1)));
    return std::pair{from, std::max(0, to - from + 1)};
  };
  const int left = depthOf(s[0], width), right = depthOf(s[1], width);
  const int top = depthOf(s[2], height), bottom = depthOf(s[3], height);
  if (left > 0) {
    const auto [from, length] = along(s[4], s[5], height);
    bands.push_back({Edge::kLeft, {0, from, left, length}});
  }
  if (right > 0) {
    const auto [from, length] = along(s[6], s[7], height);
    bands.push_back({Edge::kRight, {width - right, from, right, length}});
  }
  if (top > 0) {
    const auto [from, length] = along(s[8], s[9], width);
    bands.push_back({Edge::kTop, {from, 0, length, top}});
  }
  if (bottom > 0) {
    const auto [from, length] = along(s[10], s[11], width);
    bands.push_back({Edge::kBottom, {from, height - bottom, length, bottom}});
  }
}

// The bands the mapped windows of the tree below the root (a window manager may frame a bar, as
// i3 does its own) reserve along the screen's edges. Each level's requests go out together, with
// the next level's trees, so a desktop costs a round trip per level, not one per window. `rootTree`
// is the root's tree, asked already.
std::vector<Band> ReservedBands(const Desktop::Impl& d, xcb_query_tree_cookie_t rootTree, xcb_window_t own,
                                int width, int height) {
  constexpr int kDepth = 4;
  xcb_connection_t* c = d.c;
  std::vector<Band> bands;
  std::vector<xcb_query_tree_cookie_t> trees{rootTree};
  for (int depth = 0; depth < kDepth && !trees.empty(); ++depth) {
    std::vector<xcb_window_t> children;
    for (xcb_query_tree_cookie_t cookie : trees) {
      auto tree = Answer(xcb_query_tree_reply, c, cookie);
      if (!tree) continue;
      const xcb_window_t* kids = xcb_query_tree_children(tree.get());
      children.insert(children.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
    }
    children.erase(std::remove(children.begin(), children.end(), own), children.end());
    struct Asked {
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_property_cookie_t partial, strut;
    };
    std::vector<Asked> asked;
    asked.reserve(children.size());
    trees.clear();
    for (xcb_window_t w : children) {
      asked.push_back({xcb_get_window_attributes(c, w),
                       xcb_get_property(c, 0, w, d.strutPartial, XCB_ATOM_CARDINAL, 0, 12),
                       xcb_get_property(c, 0, w, d.strut, XCB_ATOM_CARDINAL, 0, 4)});
      if (depth + 1 < kDepth) trees.push_back(xcb_query_tree(c, w));
    }
    for (const Asked& a : asked) {  // every reply taken, whatever the answer
      auto attributes = Answer(xcb_get_window_attributes_reply, c, a.attributes);
      std::vector<uint32_t> s = Cardinals(Answer(xcb_get_property_reply, c, a.partial));
      const std::vector<uint32_t> plain = Cardinals(Answer(xcb_get_property_reply, c, a.strut));
      // An unmapped panel (hidden, or gone) reserves nothing.
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      if (s.size() < 12) {
        if (plain.size() < 4) continue;
        // A plain strut reserves its edge along the whole of it.
        const uint32_t all = 0xffff'ffff;
        s = {plain[0], plain[1], plain[2], plain[3], 0, all, 0, all, 0, all, 0, all};
      }
      AddBands(bands, s, width, height);
    }
  }
  return bands;
}

// The window's ancestor just below the root: the manager's frame; none where it is not framed.
xcb_window_t FrameOf(const Desktop::Impl& d, xcb_window_t window) {
  xcb_window_t frame = XCB_NONE;
  for (xcb_window_t w = window; w != XCB_NONE;) {
    auto tree = Answer(xcb_query_tree_reply, d.c, xcb_query_tree(d.c, w));
    if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) break;
    frame = w = tree->parent;
  }
  return frame;
}

// The RandR extension's monitor list, asked by hand: its one request here is not worth a library.
xcb_extension_t randrExtension = {"RANDR", 0};

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// A rectangle by its edges, right and bottom one past it.
struct Edges {
  int left, top, right, bottom;

  explicit Edges(const ScreenRect& r)
      : left(r.left), top(r.top), right(r.left + r.width), bottom(r.top + r.height) {}
  ScreenRect Rect() const {
    return ScreenRect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
  }
  // The band's edge taken back to where the band begins.
  void Cut(const Band& band) {
    const ScreenRect& r = band.rect;
    switch (band.edge) {
      case Edge::kLeft: left = std::max(left, r.left + r.width); break;
      case Edge::kRight: right = std::min(right, r.left); break;
      case Edge::kTop: top = std::max(top, r.top + r.height); break;
      case Edge::kBottom: bottom = std::min(bottom, r.top); break;
    }
  }
  // Each edge of `by` that is not `unless`'s taken as far as it cuts.
  void CutWhereNot(const Edges& by, const Edges& unless) {
    if (by.left != unless.left) left = std::max(left, by.left);
    if (by.top != unless.top) top = std::max(top, by.top);
    if (by.right != unless.right) right = std::min(right, by.right);
    if (by.bottom != unless.bottom) bottom = std::min(bottom, by.bottom);
  }
};

}  // namespace

Desktop::Desktop(void* connection, std::uint32_t window) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.c = static_cast<xcb_connection_t*>(connection);
  if (!d.Ok()) return;
  // Asked for together: one round trip for all of them.
  const xcb_query_tree_cookie_t tree = xcb_query_tree(d.c, window);
  const char* const names[] = {"_NET_WORKAREA",
                               "_NET_CURRENT_DESKTOP",
                               "_NET_WM_STRUT_PARTIAL",
                               "_NET_WM_STRUT",
                               "_NET_FRAME_EXTENTS",
                               "_NET_WM_WINDOW_OPACITY",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_ABOVE",
                               "_NET_WM_STATE_FULLSCREEN",
                               "_NET_WM_STATE_HIDDEN",
                               "_NET_CLIENT_LIST_STACKING",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG",
                               "_NET_WM_USER_TIME",
                               "_NET_WM_USER_TIME_WINDOW",
                               "_NET_WM_STATE_DEMANDS_ATTENTION"};
  xcb_atom_t* const atoms[] = {
      &d.workArea, &d.currentDesktop, &d.strutPartial, &d.strut,          &d.frameExtents,    &d.opacity,
      &d.state,    &d.above,          &d.fullScreen,   &d.hidden,         &d.stacking,        &d.type,
      &d.normal,   &d.dialog,         &d.userTime,     &d.userTimeWindow, &d.demandsAttention};
  // The monitors' extension with them, for the first dock's Monitor.
  xcb_prefetch_extension_data(d.c, &randrExtension);
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const char* name : names)
    cookies.push_back(xcb_intern_atom(d.c, 0, static_cast<uint16_t>(std::strlen(name)), name));
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    auto reply = Answer(xcb_intern_atom_reply, d.c, cookies[i]);
    *atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  if (auto answer = Answer(xcb_query_tree_reply, d.c, tree)) d.root = answer->root;
}

Desktop::~Desktop() = default;

bool Desktop::Impl::Ok() const { return c != nullptr && xcb_connection_has_error(c) == 0; }

void Desktop::Impl::AddEvents(xcb_window_t window, uint32_t mask) const {
  // The connection is shared: its owner's own selection on the window is kept.
  auto attributes = Answer(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
  if (attributes) AddEvents(window, attributes->your_event_mask, mask);
}

void Desktop::Impl::AddEvents(xcb_window_t window, uint32_t had, uint32_t mask) const {
  const uint32_t wanted = had | mask;
  if (wanted != had)
    xcb_discard_reply(c,
                      xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &wanted).sequence);
}

namespace {

// Each call's questions are asked (sent) and taken (their replies read) apart, so that a Look
// sends all of them before it reads any.

struct WorkAreaAsked {
  xcb_get_geometry_cookie_t size;
  xcb_get_property_cookie_t published, current;
  xcb_query_tree_cookie_t rootTree;  // the first level of the struts' fallback
};

WorkAreaAsked AskWorkArea(const Desktop::Impl& d) {
  return {xcb_get_geometry(d.c, d.root),
          xcb_get_property(d.c, 0, d.root, d.workArea, XCB_ATOM_CARDINAL, 0, 1024),
          xcb_get_property(d.c, 0, d.root, d.currentDesktop, XCB_ATOM_CARDINAL, 0, 1),
          xcb_query_tree(d.c, d.root)};
}

std::optional<ScreenRect> TakeWorkArea(const Desktop::Impl& d, const WorkAreaAsked& asked, std::uint32_t own,
                                       ScreenRect monitor) {
  auto root = Answer(xcb_get_geometry_reply, d.c, asked.size);
  const std::vector<uint32_t> area = Cardinals(Answer(xcb_get_property_reply, d.c, asked.published));
  const std::vector<uint32_t> desktop = Cardinals(Answer(xcb_get_property_reply, d.c, asked.current));
  const auto publishedArea = [&]() -> std::optional<ScreenRect> {
    const std::size_t index = desktop.empty() ? 0 : desktop[0];
    if (area.size() < 4 * (index + 1)) return std::nullopt;
    return ScreenRect{static_cast<int>(area[4 * index]), static_cast<int>(area[4 * index + 1]),
                      static_cast<int>(area[4 * index + 2]), static_cast<int>(area[4 * index + 3])};
  }();
  // One rectangle for the whole desktop: right for the whole screen only.
  const std::optional<ScreenRect> whole =
      root && monitor == ScreenRect{0, 0, root->width, root->height} ? publishedArea : std::nullopt;
  if (!root || whole) {
    xcb_discard_reply(d.c, asked.rootTree.sequence);  // not needed
    return root ? whole : std::nullopt;
  }
  const int width = root->width, height = root->height;
  Edges edges(monitor);
  // The screen's edges as every band takes them, whatever monitor it is on.
  Edges reserved(ScreenRect{0, 0, width, height});
  for (const Band& band : ReservedBands(d, asked.rootTree, own, width, height)) {
    reserved.Cut(band);
    // A band that reaches into this monitor takes its edge back to where the band begins.
    if (Overlap(band.rect, monitor)) edges.Cut(band);
  }
  // Where the published work area's edge is the bands' over the whole screen, it is their cut,
  // which only the monitors they lie on take. Elsewhere the manager reckons something else there
  // (fluxbox: its own toolbar, no strut, and not the other windows' struts): that edge is taken
  // on every monitor as far as it cuts.
  if (publishedArea) edges.CutWhereNot(Edges(*publishedArea), reserved);
  return edges.Rect();
}

// The sequence of the monitor list's request; none where the server has no RandR.
std::optional<unsigned int> AskMonitors(const Desktop::Impl& d) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(d.c, &randrExtension);
  if (randr == nullptr || randr->present == 0) return std::nullopt;
  constexpr uint8_t kGetMonitors = 42;  // RandR 1.5; an older server answers it with an error
  struct {
    uint8_t major = 0, minor = 0;
    uint16_t length = 0;
    uint32_t window = 0;
    uint8_t activeOnly = 1, pad[3] = {};
  } request;
  request.window = d.root;
  iovec parts[4] = {};
  parts[2] = {&request, sizeof request};
  xcb_protocol_request_t about = {1, &randrExtension, kGetMonitors, 0};
  return xcb_send_request(d.c, XCB_REQUEST_CHECKED, parts + 2, &about);
}

std::optional<ScreenRect> TakeMonitor(const Desktop::Impl& d, std::optional<unsigned int> asked,
                                      ScreenRect approx) {
  if (!asked) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  const Reply<uint8_t> reply = Own(static_cast<uint8_t*>(xcb_wait_for_reply(d.c, *asked, &error)));
  std::free(error);
  if (!reply) return std::nullopt;
  // A 32-byte head (the count at 12), then per monitor 24 bytes and 4 per output it shows.
  const auto read16 = [&](std::size_t at) {
    uint16_t v;
    std::memcpy(&v, reply.get() + at, 2);
    return v;
  };
  uint32_t words, count;
  std::memcpy(&words, reply.get() + 4, 4);
  std::memcpy(&count, reply.get() + 12, 4);
  const std::size_t end = 32 + std::size_t{words} * 4;
  std::optional<ScreenRect> nearest;
  const auto distance = [&](const ScreenRect& r) {
    return std::abs(r.width - approx.width) + std::abs(r.height - approx.height);
  };
  for (std::size_t at = 32; count > 0 && at + 24 <= end; --count) {
    const ScreenRect m{static_cast<int16_t>(read16(at + 8)), static_cast<int16_t>(read16(at + 10)),
                       read16(at + 12), read16(at + 14)};
    if (m.left == approx.left && m.top == approx.top && (!nearest || distance(m) < distance(*nearest)))
      nearest = m;
    at += 24 + std::size_t{read16(at + 6)} * 4;
  }
  return nearest;
}

struct FrameAsked {
  xcb_get_property_cookie_t announced;
  xcb_query_tree_cookie_t parent;
};

// The announced extents and the window's parent, asked together: one round trip where the window
// is not framed (as before its first map) or its frame is announced.
FrameAsked AskFrame(const Desktop::Impl& d, xcb_window_t window) {
  return {xcb_get_property(d.c, 0, window, d.frameExtents, XCB_ATOM_CARDINAL, 0, 4),
          xcb_query_tree(d.c, window)};
}

std::optional<FrameExtents> TakeFrame(const Desktop::Impl& d, const FrameAsked& asked, xcb_window_t window) {
  const std::vector<uint32_t> e = Cardinals(Answer(xcb_get_property_reply, d.c, asked.announced));
  auto tree = Answer(xcb_query_tree_reply, d.c, asked.parent);
  if (e.size() >= 4)
    return FrameExtents{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                        static_cast<int>(e[3])};
  // Not announced: the window the manager put this one into, as it lies around it.
  if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) return std::nullopt;
  xcb_window_t frame = FrameOf(d, tree->parent);  // none: the parent is the frame
  if (frame == XCB_NONE) frame = tree->parent;
  const xcb_get_geometry_cookie_t outerAsked = xcb_get_geometry(d.c, frame);
  const xcb_get_geometry_cookie_t innerAsked = xcb_get_geometry(d.c, window);
  const xcb_translate_coordinates_cookie_t atAsked = xcb_translate_coordinates(d.c, window, frame, 0, 0);
  auto outer = Answer(xcb_get_geometry_reply, d.c, outerAsked);
  auto inner = Answer(xcb_get_geometry_reply, d.c, innerAsked);
  auto at = Answer(xcb_translate_coordinates_reply, d.c, atAsked);
  if (!outer || !inner || !at) return std::nullopt;
  const int left = at->dst_x, top = at->dst_y;
  return FrameExtents{left, outer->width - left - inner->width, top, outer->height - top - inner->height};
}

struct PlacedAsked {
  xcb_get_geometry_cookie_t size;
  xcb_translate_coordinates_cookie_t at;
};

PlacedAsked AskPlaced(const Desktop::Impl& d, xcb_window_t window) {
  return {xcb_get_geometry(d.c, window), xcb_translate_coordinates(d.c, window, d.root, 0, 0)};
}

std::optional<ScreenRect> TakePlaced(const Desktop::Impl& d, const PlacedAsked& asked) {
  auto size = Answer(xcb_get_geometry_reply, d.c, asked.size);
  auto at = Answer(xcb_translate_coordinates_reply, d.c, asked.at);
  if (!size || !at) return std::nullopt;
  return ScreenRect{at->dst_x, at->dst_y, size->width, size->height};
}

}  // namespace

std::optional<ScreenRect> Desktop::WorkArea(std::uint32_t own, ScreenRect monitor) const {
  const Impl& d = *impl_;
  if (!d.Ok()) return std::nullopt;
  return TakeWorkArea(d, AskWorkArea(d), own, monitor);
}

std::optional<ScreenRect> Desktop::Monitor(ScreenRect approx) const {
  const Impl& d = *impl_;
  if (!d.Ok()) return std::nullopt;
  return TakeMonitor(d, AskMonitors(d), approx);
}

std::optional<FrameExtents> Desktop::Frame(std::uint32_t window) const {
  const Impl& d = *impl_;
  if (!d.Ok()) return std::nullopt;
  return TakeFrame(d, AskFrame(d, window), window);
}

std::optional<ScreenRect> Desktop::Placed(std::uint32_t window) const {
  const Impl& d = *impl_;
  if (!d.Ok()) return std::nullopt;
  return TakePlaced(d, AskPlaced(d, window));
}

Desktop::View Desktop::Look(std::uint32_t window, ScreenRect approx) const {
  const Impl& d = *impl_;
  if (!d.Ok()) return {};
  const FrameAsked frame = AskFrame(d, window);
  const std::optional<unsigned int> monitors = AskMonitors(d);
  const WorkAreaAsked area = AskWorkArea(d);
  const PlacedAsked placed = AskPlaced(d, window);
  View view;
  view.frame = TakeFrame(d, frame, window);
  view.monitor = TakeMonitor(d, monitors, approx);
  view.workArea = TakeWorkArea(d, area, window, view.monitor.value_or(approx));
  view.placed = TakePlaced(d, placed);
  return view;
}

void Desktop::Place(std::uint32_t window, ScreenRect place) {
  const Impl& d = *impl_;
  if (!d.Ok() || place.width <= 0 || place.height <= 0) return;
  // The size hints as the toolkit wrote them (18 values), the fixed size made this one.
  auto hints =
      Answer(xcb_get_property_reply, d.c,
             xcb_get_property(d.c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18));
  uint32_t h[18] = {};
  if (hints && hints->format == 32)
    std::memcpy(h, xcb_get_property_value(hints.get()),
                std::min<std::size_t>(sizeof h,
                                      static_cast<std::size_t>(xcb_get_property_value_length(hints.get()))));
  constexpr uint32_t kMinSize = 16, kMaxSize = 32, kResizeSteps = 64;  // the hints' flags for them
  // Steps of the toolkit's scale (2 device pixels at 1.5) would round the size off again.
  h[0] = (h[0] | kMinSize | kMaxSize) & ~kResizeSteps;
  h[5] = h[7] = static_cast<uint32_t>(place.width);
  h[6] = h[8] = static_cast<uint32_t>(place.height);
  xcb_discard_reply(d.c,
                    xcb_change_property_checked(d.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, h)
                        .sequence);
  const uint32_t values[] = {static_cast<uint32_t>(place.left), static_cast<uint32_t>(place.top),
                             static_cast<uint32_t>(place.width), static_cast<uint32_t>(place.height)};
  xcb_discard_reply(d.c, xcb_configure_window_checked(d.c, window,
                                                      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                                          XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                                      values)
                             .sequence);
  xcb_flush(d.c);
}

void Desktop::MapWithoutFocus(std::uint32_t window) {
  const Impl& d = *impl_;
  if (!d.Ok()) return;
  // Where the window names another window for its user time, that one holds it.
  const std::vector<uint32_t> holder =
      x11::Values32(Answer(xcb_get_property_reply, d.c,
                           xcb_get_property(d.c, 0, window, d.userTimeWindow, XCB_ATOM_WINDOW, 0, 1)));
  const uint32_t never = 0;
  xcb_discard_reply(
      d.c, xcb_change_property_checked(d.c, XCB_PROP_MODE_REPLACE, holder.empty() ? window : holder[0],
                                       d.userTime, XCB_ATOM_CARDINAL, 32, 1, &never)
               .sequence);
  xcb_flush(d.c);
}

void Desktop::SetOpacity(std::uint32_t window, std::uint8_t alpha) {
  Impl& d = *impl_;
  if (!d.Ok()) return;
  d.translucent = window;
  d.opacityValue = alpha * 0x01010101u;
  const xcb_window_t frame = FrameOf(d, window);
  if (frame != XCB_NONE && frame != d.translucentFrame) {
    // A manager may write the frame's opacity itself (fluxbox, on a focus change): told of it.
    d.AddEvents(frame, XCB_EVENT_MASK_PROPERTY_CHANGE);
    d.translucentFrame = frame;
  }
  for (const xcb_window_t w : {window, frame})
    if (w != XCB_NONE)
      xcb_discard_reply(d.c, xcb_change_property_checked(d.c, XCB_PROP_MODE_REPLACE, w, d.opacity,
                                                         XCB_ATOM_CARDINAL, 32, 1, &d.opacityValue)
                                 .sequence);
  xcb_flush(d.c);
}

void Desktop::Handle(const void* event) {
  Impl& d = *impl_;
  const auto* ev = static_cast<const xcb_generic_event_t*>(event);
  if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
    if (p->atom == d.opacity && p->window != XCB_NONE &&
        (p->window == d.translucent || p->window == d.translucentFrame)) {
      const std::vector<uint32_t> now = Cardinals(d.c, p->window, d.opacity);
      // Said again only where another client changed it: its own write is seen as it was said.
      if (now.size() != 1 || now[0] != d.opacityValue) {
        xcb_discard_reply(d.c, xcb_change_property_checked(d.c, XCB_PROP_MODE_REPLACE, p->window, d.opacity,
                                                           XCB_ATOM_CARDINAL, 32, 1, &d.opacityValue)
                                   .sequence);
        xcb_flush(d.c);
      }
    }
  }
  if (d.keeper != nullptr) KeeperHandle(*d.keeper, ev);
}

std::optional<std::chrono::steady_clock::time_point> Desktop::Due() const {
  return impl_->keeper != nullptr ? KeeperDue(*impl_->keeper) : std::nullopt;
}

void Desktop::Tick() {
  if (impl_->keeper != nullptr) KeeperTick(*impl_->keeper);
}

}  // namespace platform
