// Any text accepted into a slot (the first byte picks the slot, the next line is the name, the
// rest the memo): the memo splits into its lines in order, each line end ending one; the slot
// keeps the first 100 of them, each cut to 128 characters, empty texts after them, and no other
// slot changes; going to the slot gives back the name and the non-empty lines.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "forms/Editor.h"
#include "forms/TableText.h"
#include "store/ScriptTable.h"

namespace {

void Check(bool ok) {
  if (!ok) ::abort();
}

std::string Cut(const std::string& bytes) { return bytes.substr(0, kMaxText); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  const int slot = pick % 3 == 0 ? 1 : pick % 3 == 1 ? kSlotCount : 1 + pick % kSlotCount;
  const std::u16string name = in.TextUntil('\n');
  const std::u16string memo = in.Rest();

  const std::vector<std::u16string_view> lines = forms::SplitLines(memo);
  // In order and whole: the lines and their ends, one after the other, are the memo.
  Check(!lines.empty());
  const char16_t* at = memo.data();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Check(lines[i].data() == at && lines[i].find_first_of(u"\r\n") == std::u16string_view::npos);
    at += lines[i].size();
    if (i + 1 == lines.size()) break;
    Check(at < memo.data() + memo.size() && (*at == u'\r' || *at == u'\n'));
    at += at[0] == u'\r' && at + 1 < memo.data() + memo.size() && at[1] == u'\n' ? 2 : 1;
  }
  Check(at == memo.data() + memo.size());

  // Only this slot and its neighbours are looked at: clearing them is enough, and fast.
  const int before = slot == 1 ? 2 : slot - 1;
  for (int k = slot - 1; k <= slot + 1; ++k)
    if (k >= 1 && k <= kSlotCount) std::memset(&ScriptTable[k], 0, sizeof(TScriptRec));
  StoreText(ScriptTable[before].Name, "neighbour");
  if (slot < kSlotCount) StoreText(ScriptTable[slot + 1].Lines[1], "neighbour");
  const std::string number = std::to_string(slot);
  const std::u16string box(number.begin(), number.end());
  forms::CreateEditor();
  forms::GoToSlot(box, u"\n");
  Check(forms::CurrentSlot == slot);
  forms::AcceptSlot(name, lines);

  const TScriptRec& rec = ScriptTable[slot];
  Check(ReadText(rec.Name) == Cut(forms::FieldBytes(name)));
  std::u16string shown;
  for (int j = 1; j <= kLinesPerScript; ++j) {
    const std::string expected =
        j <= static_cast<int>(lines.size()) ? Cut(forms::FieldBytes(lines[j - 1])) : "";
    Check(ReadText(rec.Lines[j]) == expected);
    if (expected.empty()) continue;
    if (!shown.empty()) shown += u"\n";
    shown += forms::FieldText(expected);
  }
  Check(ReadText(ScriptTable[before].Name) == "neighbour");
  if (slot < kSlotCount) Check(ReadText(ScriptTable[slot + 1].Lines[1]) == "neighbour");
  const forms::SlotFields opened = forms::GoToSlot(box, u"\n");
  Check(opened.name == forms::FieldText(Cut(forms::FieldBytes(name))) && opened.lines == shown);
  return 0;
}
