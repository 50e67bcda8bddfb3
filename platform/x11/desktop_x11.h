// Shared by the X11 desktop calls and the above-keeper: the lent connection, its atoms, and the
// one keeper fed from its events.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop.h"

namespace platform {

namespace x11 {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The reply to a request, an error dropped: on a lent connection an error left to the event
// queue would reach its owner (a window that went away meanwhile is no fault of the owner's).
template <class Cookie, class T>
Reply<T> Answer(T* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c,
                Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> answer = Own(reply(c, cookie, &error));
  std::free(error);
  return answer;
}

// The 32-bit values of a property, empty when it is missing or of another format.
inline std::vector<uint32_t> Values32(Reply<xcb_get_property_reply_t> reply) {
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace x11

struct Desktop::Impl {
  xcb_connection_t* c = nullptr;  // lent
  xcb_window_t root = XCB_NONE;
  xcb_atom_t workArea = XCB_ATOM_NONE, currentDesktop = XCB_ATOM_NONE, strutPartial = XCB_ATOM_NONE,
             strut = XCB_ATOM_NONE, frameExtents = XCB_ATOM_NONE, opacity = XCB_ATOM_NONE,
             state = XCB_ATOM_NONE, above = XCB_ATOM_NONE, fullScreen = XCB_ATOM_NONE, hidden = XCB_ATOM_NONE,
             stacking = XCB_ATOM_NONE, type = XCB_ATOM_NONE, normal = XCB_ATOM_NONE, dialog = XCB_ATOM_NONE,
             userTime = XCB_ATOM_NONE, userTimeWindow = XCB_ATOM_NONE, demandsAttention = XCB_ATOM_NONE;
  AboveKeeper::Impl* keeper = nullptr;  // the one made on this Desktop, while it lives
  // The translucency kept, where it was last said.
  xcb_window_t translucent = XCB_NONE, translucentFrame = XCB_NONE;
  uint32_t opacityValue = 0;

  bool Ok() const;
  // Adds `mask` to the events this connection gets of `window`, keeping the ones it had (`had`,
  // where the caller asked already).
  void AddEvents(xcb_window_t window, uint32_t mask) const;
  void AddEvents(xcb_window_t window, uint32_t had, uint32_t mask) const;
};

// The keeper's part of Handle, Due and Tick (above_x11.cpp).
void KeeperHandle(AboveKeeper::Impl& keeper, const xcb_generic_event_t* event);
std::optional<std::chrono::steady_clock::time_point> KeeperDue(const AboveKeeper::Impl& keeper);
void KeeperTick(AboveKeeper::Impl& keeper);

}  // namespace platform
