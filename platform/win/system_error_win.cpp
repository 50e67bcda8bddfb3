/*
 * Turns a Win32 error code into a std::error_code. SystemError only stores the number beside a
 * shared category; the text is looked up, trimmed and converted to UTF-8 when message() is called.
 */
#include <string>

#include "platform/win/system_error.h"
#include "platform/win/wide.h"

namespace platform::win {
namespace {

class SystemCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A failed lookup leaves n at 0, so the result falls back to the number, as in "error 70000".
    std::wstring description(text != nullptr ? text : L"", n);
    LocalFree(text);
    // One sentence inside a message: without the line end and the full stop the system adds.
    while (!description.empty() && (description.back() == L'\n' || description.back() == L'\r' ||
                                    description.back() == L' ' || description.back() == L'.'))
      description.pop_back();
    return description.empty() ? "error " + std::to_string(code) : Utf8(description);
  }
};

}  // namespace

std::error_code SystemError(DWORD code) {
  // An error_code points to its category and compares it by address, so one lasting object serves
  // all calls.
  static const SystemCategory category;
  return {static_cast<int>(code), category};
}

}  // namespace platform::win
