#include <windows.h>

#include "platform/keystate.h"

namespace platform {

EscapeKeyState::EscapeKeyState() : keycode_(VK_ESCAPE) {}
EscapeKeyState::~EscapeKeyState() = default;
bool EscapeKeyState::Available() const { return true; }
// Down when the most significant bit is set; the "pressed since last call" bit is ignored.
bool EscapeKeyState::IsDown() { return GetAsyncKeyState(static_cast<int>(keycode_)) < 0; }

}  // namespace platform
