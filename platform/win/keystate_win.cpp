#include <windows.h>

#include "platform/keystate.h"

namespace platform {

struct EscapeKeyState::Impl {
  bool polledOnce = false;
};

EscapeKeyState::EscapeKeyState() : impl_(std::make_unique<Impl>()) {}
EscapeKeyState::~EscapeKeyState() = default;
bool EscapeKeyState::Available() const { return true; }

EscapeKeyState::Report EscapeKeyState::Next() {
  if (impl_->polledOnce) Sleep(100);
  impl_->polledOnce = true;
  // The high bit: down now. The low bit: pressed since the previous call, so that a press that
  // falls between two polls is not lost.
  const SHORT state = GetAsyncKeyState(VK_ESCAPE);
  return {state < 0, (state & 1) != 0};
}

}  // namespace platform
