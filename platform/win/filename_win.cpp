/*
 * Turns a shown name into the system's bytes through SystemPathFromUtf16.
 */
#include "platform/file.h"
#include "platform/filename.h"

namespace platform {

std::string SystemFileName(std::u16string_view shown) { return SystemPathFromUtf16(shown); }

}  // namespace platform
