/*
 * Reads the usable screen area and a window's frame widths from the X server, and sets a window's
 * opacity. Each public call opens its own connection and closes it on return, so calls share no
 * state. The work area comes from the rectangle published on the root window, or else from the
 * edges that bars reserve, gathered by walking the window tree. A failed property request reads as
 * an empty list, which leads to the next source or to no result.
 */
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/desktop.h"
#include "platform/x11/connection.h"

namespace platform {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// XCB hands over each reply as a malloc'ed block that the caller must free, or null on error.
template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The 0 creates a name the server does not know yet, so NONE means that the request itself failed.
xcb_atom_t Atom(const x11::Connection& x, const char* name) {
  auto reply = Own(xcb_intern_atom_reply(
      x.get(), xcb_intern_atom(x.get(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a property, empty when it is missing or of another format.
std::vector<uint32_t> Cardinals(Reply<xcb_get_property_reply_t> reply) {
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 16 of them make 4 values. They are copied because the reply is freed
  // on return.
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<uint32_t> Cardinals(const x11::Connection& x, xcb_window_t window, xcb_atom_t property) {
  return Cardinals(Own(xcb_get_property_reply(
      x.get(), xcb_get_property(x.get(), 0, window, property, XCB_ATOM_CARDINAL, 0, 1024), nullptr)));
}

const xcb_screen_t* Screen(const x11::Connection& x) {
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x.get())); it.rem > 0;
       xcb_screen_next(&it))
    if (it.data->root == x.Root()) return it.data;
  return nullptr;
}

// The struts reserved by the mapped windows of the tree below the root (a window manager may
// frame a bar, as i3 does its own): left, right, top, bottom. Each level's requests go out
// together, so a desktop costs a few round trips, not one per window.
std::vector<uint32_t> ReservedEdges(const x11::Connection& x, xcb_window_t own) {
  const xcb_atom_t partial = Atom(x, "_NET_WM_STRUT_PARTIAL");
  const xcb_atom_t strut = Atom(x, "_NET_WM_STRUT");
  std::vector<uint32_t> edges(4, 0);
  std::vector<xcb_window_t> level{x.Root()};
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(level.size());
    for (xcb_window_t w : level) trees.push_back(xcb_query_tree(x.get(), w));
    std::vector<xcb_window_t> children;
    for (xcb_query_tree_cookie_t cookie : trees) {
      auto tree = Own(xcb_query_tree_reply(x.get(), cookie, nullptr));
      // A window can vanish between two requests; its branch is then skipped.
      if (!tree) continue;
      const xcb_window_t* kids = xcb_query_tree_children(tree.get());
      children.insert(children.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
    }
    // Removed before the next level is asked, so neither this window nor its children count as
    // reserving space.
    children.erase(std::remove(children.begin(), children.end(), own), children.end());
    struct Asked {
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_property_cookie_t partial, strut;
    };
    std::vector<Asked> asked;
    asked.reserve(children.size());
    for (xcb_window_t w : children)
      asked.push_back({xcb_get_window_attributes(x.get(), w),
                       xcb_get_property(x.get(), 0, w, partial, XCB_ATOM_CARDINAL, 0, 12),
                       xcb_get_property(x.get(), 0, w, strut, XCB_ATOM_CARDINAL, 0, 4)});
    // Both strut replies are taken before any window is skipped, so none stays queued on the
    // connection.
    for (const Asked& a : asked) {
      auto attributes = Own(xcb_get_window_attributes_reply(x.get(), a.attributes, nullptr));
      std::vector<uint32_t> reserved = Cardinals(Own(xcb_get_property_reply(x.get(), a.partial, nullptr)));
      std::vector<uint32_t> plain = Cardinals(Own(xcb_get_property_reply(x.get(), a.strut, nullptr)));
      // The first four values of the partial strut have the same meaning as the plain one, which
      // stands in when the partial is missing.
      if (reserved.size() < 4) reserved = plain;
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || reserved.size() < 4) continue;
      // Struts are measured from the screen edge, so the largest counts, not the sum: 24 and 30 at
      // the top reserve 30.
      for (int edge = 0; edge < 4; ++edge) edges[edge] = std::max(edges[edge], reserved[edge]);
    }
    level = std::move(children);
  }
  return edges;
}

}  // namespace

std::optional<ScreenRect> WorkArea(std::uint32_t own) {
  const x11::Connection x;
  // Screen reads the connection's setup data, so the connection has to be good first.
  const xcb_screen_t* screen = x.Ok() ? Screen(x) : nullptr;
  if (screen == nullptr) return std::nullopt;
  const std::vector<uint32_t> area = Cardinals(x, x.Root(), Atom(x, "_NET_WORKAREA"));
  const std::vector<uint32_t> desktop = Cardinals(x, x.Root(), Atom(x, "_NET_CURRENT_DESKTOP"));
  const std::size_t index = desktop.empty() ? 0 : desktop[0];
  // Four values per desktop: desktop 1 needs at least 8 and uses values 4 to 7. A shorter list
  // falls through to the struts.
  if (area.size() >= 4 * (index + 1))
    return ScreenRect{static_cast<int>(area[4 * index]), static_cast<int>(area[4 * index + 1]),
                      static_cast<int>(area[4 * index + 2]), static_cast<int>(area[4 * index + 3])};
  const std::vector<uint32_t> edges = ReservedEdges(x, own);
  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  // Clamped while still unsigned, so a huge value cannot turn negative in the cast. The second
  // edge gets only what the first leaves: at width 1920, left 1900 and right 100 become 1900 and
  // 20, and the width 0.
  const int left = std::min<int>(static_cast<int>(std::min<uint32_t>(edges[0], width)), width);
  const int right = std::min<int>(static_cast<int>(std::min<uint32_t>(edges[1], width)), width - left);
  const int top = static_cast<int>(std::min<uint32_t>(edges[2], height));
  const int bottom = std::min<int>(static_cast<int>(std::min<uint32_t>(edges[3], height)), height - top);
  return ScreenRect{left, top, width - left - right, height - top - bottom};
}

std::optional<FrameExtents> Frame(std::uint32_t window) {
  const x11::Connection x;
  if (!x.Ok()) return std::nullopt;
  const std::vector<uint32_t> e = Cardinals(x, window, Atom(x, "_NET_FRAME_EXTENTS"));
  if (e.size() < 4) return std::nullopt;
  return FrameExtents{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                      static_cast<int>(e[3])};
}

void SetOpacity(std::uint32_t window, std::uint8_t alpha) {
  const x11::Connection x;
  if (!x.Ok()) return;
  const xcb_atom_t opacity = Atom(x, "_NET_WM_WINDOW_OPACITY");
  // Repeats the byte four times, which spreads 0 to 255 over the full 32-bit range: 0x80 becomes
  // 0x80808080 and 255 becomes 0xFFFFFFFF.
  const uint32_t value = alpha * 0x01010101u;
  // The frame is the window's ancestor just below the root.
  std::vector<xcb_window_t> windows{window};
  // Climbs until the parent is the root, keeping the window and the latest ancestor. With parents
  // A, then B, then the root, the list goes from window, A to window, B; an unframed window stays
  // alone.
  for (xcb_window_t w = window; w != XCB_NONE;) {
    auto tree = Own(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), w), nullptr));
    if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) break;
    w = tree->parent;
    if (windows.size() == 1) windows.push_back(w);
    windows.back() = w;
  }
  for (xcb_window_t w : windows)
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, w, opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
  // Property changes bring no reply and may still sit in the output buffer. Waiting for this
  // answer sends them and returns after the server has handled them.
  Own(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()),
                                nullptr));  // done before the connection goes
}

}  // namespace platform
