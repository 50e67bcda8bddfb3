#include "forms/Strip.h"

#include "forms/TableText.h"
#include "platform/file.h"
#include "platform/process.h"
#include "store/PathFile.h"
#include "store/ScriptTable.h"

namespace forms {

std::string ProgramPath;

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
  if (lines > 1) size_ += (lines - 1) * newline_.size();
}

char16_t* ScriptView::Write(char16_t* out) const {
  char16_t* const begin = out;
  for (int k = 1; k <= kSlotCount && size_ > 0; ++k) {
    const TScriptRec& slot = ScriptTable[k];
    if (ReadText(slot.Name) != name_) continue;
    for (int j = 1; j <= kLinesPerScript; ++j) {
      if (IsEmpty(slot.Lines[j])) continue;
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

void ReadProgramPath() { ProgramPath = ReadPathFile(kPathFileName); }

bool ChooseProgramPath(std::u16string_view chosen) {
  const std::string path = platform::SystemPathFromUtf16(chosen);
  const std::string file = FolderWithSeparator(platform::ExecutablePath()) + kPathFileName;
  // "Run" starts what was just chosen, and a choice that could not be kept says so.
  ProgramPath = path;
  return WritePathFile(file.c_str(), path);
}

bool Run() { return platform::LaunchDetached(ProgramPath); }

}  // namespace forms
