// What the strip does, whatever draws it: the names it lists, the lines it shows for a name, its
// start-up and what it shows of a result. The programming system's path and "Run" are in
// forms/ProgramPath.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// The one message the program shows, in the strip's status bar, for a failed save or start.
inline constexpr char16_t kErrorStatus[] = u"ERROR!";
// The window's hint, the status bar's tooltip (as in the window's form resource).
inline constexpr char16_t kHint[] = u"Здесь вы можете, установит путь вашей системы программирования ";

// The name box's list: the names of the slots in use, in slot order, once per slot.
std::vector<std::u16string> NameList();

// What the view shows for the name box's text: the non-empty lines of every slot of exactly
// that name (byte for byte), in slot order, one after the other, joined by `newline`. Sized
// first (30,000 lines at worst), then decoded straight into the caller's buffer.
class ScriptView {
 public:
  ScriptView(std::u16string_view boxText, std::u16string_view newline);
  std::size_t Size() const { return size_; }
  // Writes Size() characters at `out`; returns the end.
  char16_t* Write(char16_t* out) const;
  std::u16string Text() const;

 private:
  std::string name_;
  std::u16string newline_;
  std::size_t size_ = 0;
};

// The strip's window as the layer drives it; each front-end's strip is one.
class StripWindow {
 public:
  // Keeps the window above all others; done once, at start-up.
  virtual void MakeTopmost() = 0;
  // Refills the name box with NameList(); its text stays.
  virtual void FillNameList() = 0;
  // Sets the status bar's one text.
  virtual void ShowStatus(std::u16string_view text) = 0;
  // Sets the status bar's tooltip (the window's hint) to `text`, line ends '\n'.
  virtual void ShowHint(std::u16string_view text) = 0;
  // Puts `text` on the system's clipboard, the window its owner (on X the text is there for as
  // long as the window runs).
  virtual void PutOnClipboard(std::u16string_view text) = 0;
  // Called on the Escape watcher's thread: hands the toggle (hide a shown strip, show a hidden
  // one) to the window's own thread.
  virtual void QueueToggle() = 0;

 protected:
  ~StripWindow() = default;
};

// The strip's start-up, whatever draws it, in this order: the Escape watcher (started once per
// process) aimed at `window`, ProgramPath from "path.txt", topmost, LoadBase, the names.
void StartStrip(StripWindow& window);
// From now on no toggle request reaches `window`: called as it goes.
void StopStrip(StripWindow& window);
// A failed save, start or choice, and why: kErrorStatus in the status bar, and the hint gains a
// second line, `cause` (UTF-8, in the words the command line uses: the file, the step, the
// system's own words), so that a start from the menu, which shows no standard error, says why. A
// later failure's cause takes the place of an earlier one's; the hint's first line stays. A
// success shows nothing and leaves an earlier failure's words where they are.
void ShowFailure(StripWindow& window, std::string_view cause);
// The hint while a failure with `cause` (UTF-8) stands: kHint, then the cause as a second line.
std::u16string HintWithCause(std::string_view cause);

// Ctrl+Shift+C: the lines the view shows, as it shows them, joined by `newline` ("\n"; "\r\n" on
// Windows), onto the clipboard. A view that shows nothing leaves the clipboard as it was.
void CopyShownLines(StripWindow& window, const std::vector<std::u16string_view>& lines,
                    std::u16string_view newline);

}  // namespace forms
