#include "forms/Strip.h"

#include <mutex>

#include "forms/EscapeWatcher.h"
#include "forms/ProgramPath.h"
#include "forms/TableText.h"
#include "platform/utf8.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace forms {

std::vector<std::u16string> NameList() {
  std::vector<std::u16string> names;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (!IsEmpty(ScriptTable[k].Name)) names.push_back(FieldText(ReadText(ScriptTable[k].Name)));
  }
  return names;
}

ScriptView::ScriptView(std::u16string_view boxText, std::u16string_view newline)
    : name_(FieldBytes(boxText)), newline_(newline) {
  std::size_t lines = 0;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (ReadText(ScriptTable[k].Name) != name_) continue;
    for (int j = 1; j <= kLinesPerScript; ++j) {
      const std::size_t n = ReadText(ScriptTable[k].Lines[j]).size();
      size_ += n;
      lines += n > 0;
    }
  }
  // Bytes and UTF-16 units match one to one, so lines of 4, 5 and 6 bytes with a two-unit newline
  // give 15 + 2 * 2 = 19. Without the guard, zero lines would wrap the unsigned subtraction.
  if (lines > 1) size_ += (lines - 1) * newline_.size();
}

char16_t* ScriptView::Write(char16_t* out) const {
  char16_t* const begin = out;
  for (int k = 1; k <= kSlotCount && size_ > 0; ++k) {
    const TScriptRec& slot = ScriptTable[k];
    if (ReadText(slot.Name) != name_) continue;
    for (int j = 1; j <= kLinesPerScript; ++j) {
      if (IsEmpty(slot.Lines[j])) continue;
      // Empty lines are skipped above, so `out` has moved past `begin` exactly when an earlier
      // line was written, even one from another slot.
      if (out != begin) out += newline_.copy(out, newline_.size());
      out = ViewChars(ReadText(slot.Lines[j]), out);
    }
  }
  return out;
}

std::u16string ScriptView::Text() const {
  std::u16string text(size_, u'\0');
  text.resize(static_cast<std::size_t>(Write(text.data()) - text.data()));
  return text;
}

namespace {

// The watcher's requests go to one strip at a time; the strip clears it under the lock the
// watcher's requests are made under, so none reaches a window that has gone.
std::mutex toggleMutex;
StripWindow* toggleTarget = nullptr;

void RequestToggle() {
  std::lock_guard<std::mutex> lock(toggleMutex);
  if (toggleTarget != nullptr) toggleTarget->QueueToggle();
}

}  // namespace

void StartStrip(StripWindow& window) {
  static std::once_flag watching;
  {
    std::lock_guard<std::mutex> lock(toggleMutex);
    toggleTarget = &window;
  }
  std::call_once(watching, [] { StartEscapeWatcher(RequestToggle); });
  ReadProgramPath();
  window.MakeTopmost();  // once, here; nothing undoes it
  LoadBase();
  window.FillNameList();
}

void StopStrip(StripWindow& window) {
  std::lock_guard<std::mutex> lock(toggleMutex);
  // A strip started later may have taken the target over; its toggles must go on.
  if (toggleTarget == &window) toggleTarget = nullptr;
}

std::u16string HintWithCause(std::string_view cause) {
  std::u16string hint = kHint;
  hint += u'\n';
  // A message names files as the system has them; a byte that is no UTF-8 shows as U+FFFD.
  for (std::size_t i = 0; i < cause.size();) {
    std::size_t size = 0;
    const char32_t c = platform::Utf8At(cause, i, size);
    if (c == platform::kNotUtf8) {
      hint += u'\uFFFD';
      i += size == 0 ? 1 : size;
    } else if (c >= 0x10000) {
      hint += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      hint += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      i += size;
    } else {
      hint += static_cast<char16_t>(c);
      i += size;
    }
  }
  return hint;
}

void ShowFailure(StripWindow& window, std::string_view cause) {
  window.ShowStatus(kErrorStatus);
  window.ShowHint(HintWithCause(cause));
}

void CopyShownLines(StripWindow& window, const std::vector<std::u16string_view>& lines,
                    std::u16string_view newline) {
  std::u16string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += newline;
    text += lines[i];
  }
  if (!text.empty()) window.PutOnClipboard(text);
}

}  // namespace forms
