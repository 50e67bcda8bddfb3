#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <bitset>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/keystate.h"
#include "platform/x11/connection.h"

namespace platform {

namespace {

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

}  // namespace

// With XInput2, raw key events on the root window report every press and release as it happens,
// however short, without grabbing the key; without it, the key map is polled. Every key the
// current key map gives Escape counts as Escape, and the map is read again whenever it changes.
struct EscapeKeyState::Impl {
  // The start's probe's connection where there was one: the program's one of its own.
  std::unique_ptr<x11::Connection> own = [] {
    std::unique_ptr<x11::Connection> probed = x11::TakeProbedConnection();
    return probed && probed->Ok() ? std::move(probed) : std::make_unique<x11::Connection>();
  }();
  x11::Connection& x = *own;
  std::bitset<256> escapeKeys;
  int xiOpcode = -1;  // -1: no XInput2, poll instead
  bool polledOnce = false;

  void ReadKeyMap() {
    const xcb_setup_t* setup = xcb_get_setup(x.get());
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    auto map = Own(xcb_get_keyboard_mapping_reply(
        x.get(),
        xcb_get_keyboard_mapping(x.get(), static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)),
        nullptr));
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    escapeKeys.reset();
    for (int key = 0; key < count; ++key)
      for (int level = 0; level < perKey; ++level)
        if (syms[key * perKey + level] == kEscapeKeysym)
          escapeKeys.set(static_cast<std::size_t>(first) + static_cast<std::size_t>(key));
  }

  // The key map changed (a remap, a new keyboard layout): every client is told, unasked.
  bool KeyMapChanged(const xcb_generic_event_t* ev) {
    if ((ev->response_type & 0x7f) != XCB_MAPPING_NOTIFY) return false;
    if (reinterpret_cast<const xcb_mapping_notify_event_t*>(ev)->request == XCB_MAPPING_KEYBOARD)
      ReadKeyMap();
    return true;
  }

  bool SelectRawKeys() {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x.get(), &xcb_input_id);
    if (ext == nullptr || !ext->present) return false;
    // Announcing 2.2 or later is what makes the server send raw events to root listeners while
    // another client grabs the keyboard (an open menu); under 2.0 rules only the grabber gets them.
    auto version =
        Own(xcb_input_xi_query_version_reply(x.get(), xcb_input_xi_query_version(x.get(), 2, 2), nullptr));
    if (!version || version->major_version < 2) return false;
    struct {
      xcb_input_event_mask_t head;
      uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    if (auto error = Own(
            xcb_request_check(x.get(), xcb_input_xi_select_events_checked(x.get(), x.Root(), 1, &mask.head))))
      return false;
    xiOpcode = ext->major_opcode;
    return true;
  }

  Report NextRawEvent() {
    for (;;) {
      auto ev = Own(xcb_wait_for_event(x.get()));  // blocks: no polling while nothing happens
      if (!ev) return {};                          // the server went away
      if (KeyMapChanged(ev.get()) || (ev->response_type & 0x7f) != XCB_GE_GENERIC) continue;
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev.get());
      if (ge->extension != xiOpcode) continue;
      const uint32_t key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(ev.get())->detail;
      if (key >= escapeKeys.size()) continue;
      if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS && escapeKeys.test(key)) return {true, true, key};
      // Every release is told: a key that went down as Escape comes up as one, even if the map
      // changed meanwhile.
      if (ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) return {false, false, key};
    }
  }

  Report Poll() {
    if (polledOnce) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    polledOnce = true;
    while (auto ev = Own(xcb_poll_for_event(x.get()))) KeyMapChanged(ev.get());
    auto keymap = Own(xcb_query_keymap_reply(x.get(), xcb_query_keymap(x.get()), nullptr));
    if (!keymap) return {};
    bool down = false;
    for (std::size_t key = 0; key < escapeKeys.size(); ++key)
      if (escapeKeys.test(key) && ((keymap->keys[key / 8] >> (key % 8)) & 1) != 0) down = true;
    return {down, false, kAllKeys};
  }
};

EscapeKeyState::EscapeKeyState() : impl_(std::make_unique<Impl>()) {
  if (!impl_->x.Ok()) return;
  impl_->ReadKeyMap();
  impl_->SelectRawKeys();
}

EscapeKeyState::~EscapeKeyState() = default;

bool EscapeKeyState::Available() const { return impl_->x.Ok(); }

EscapeKeyState::Report EscapeKeyState::Next() {
  if (!Available()) return {};
  return impl_->xiOpcode >= 0 ? impl_->NextRawEvent() : impl_->Poll();
}

}  // namespace platform
