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
// What a save, a start or a choice shows: a failure puts kErrorStatus in the strip's status bar;
// anything else leaves the bar as it is.
void ShowResult(StripWindow& window, bool succeeded);

}  // namespace forms
