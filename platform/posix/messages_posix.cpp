#include <cstdio>

#include "platform/messages.h"

namespace platform {

// Unbuffered: each message is out before whatever comes next.
void WriteStandardError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace platform
