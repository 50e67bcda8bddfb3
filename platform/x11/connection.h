// One connection to the X server named by DISPLAY, closed by its owner. Plain XCB: a lost server
// shows as an error on the connection, never as a process-wide handler that exits.
#pragma once

#include <xcb/xcb.h>

#include <memory>

namespace platform::x11 {

class Connection {
 public:
  Connection() : connection_(xcb_connect(nullptr, &screen_)) {}
  // xcb_connect never returns null, and a failed connection is released like a good one.
  ~Connection() { xcb_disconnect(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // False once the connection failed or the server went away.
  bool Ok() const { return xcb_connection_has_error(connection_) == 0; }
  xcb_connection_t* get() const { return connection_; }
  xcb_window_t Root() const {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_ && it.rem > 0; ++i) xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : XCB_NONE;
  }

 private:
  int screen_ = 0;
  xcb_connection_t* connection_;
};

// The connection the start's window-system check made, handed on once (to the Escape watcher) so
// that the program keeps one connection of its own beside the toolkit's; null when there was no
// probe, it failed, or it was taken already.
std::unique_ptr<Connection> TakeProbedConnection();

}  // namespace platform::x11
