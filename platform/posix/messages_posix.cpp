#include <cstdio>

#include "platform/messages.h"

namespace platform {

std::string MessageText(std::string_view systemText) { return std::string(systemText); }

// Unbuffered: each message is out before whatever comes next.
void WriteStandardError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace platform
