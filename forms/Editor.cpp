/*
 * Turns the number box's text into a slot number and moves a script's name and lines between the
 * editor's UTF-16 text and ScriptTable. The Spin functions all read text through ReadNumber and
 * clamp through Limit, so they agree on what a text means. GoToSlot sets CurrentSlot and
 * AcceptSlot writes wherever it points, so CreateEditor or GoToSlot has to run before the first
 * accept. Accepting changes only the table in memory; SaveCollection is the separate step that
 * writes the base and reports a failure on the strip.
 */
#include "forms/Editor.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "forms/Strip.h"
#include "forms/TableText.h"
#include "platform/file.h"
#include "platform/utf8.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace forms {

std::uint16_t CurrentSlot = 0;

namespace {

// Takes a long long so that a value outside int is clamped before it is narrowed, not wrapped.
int Limit(long long v, int min, int max) { return static_cast<int>(std::clamp<long long>(v, min, max)); }

// The value of one digit in `base` (10 or 16), or -1 for a character that is none.
int DigitValue(char16_t c, int base) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (base != 16) return -1;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The base a number's prefix names ("$", "x" or "0x": 16), and how many characters it takes.
std::pair<int, std::size_t> ReadBase(std::u16string_view rest) {
  if (!rest.empty() && (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X')) return {16, 1};
  if (rest.size() > 1 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) return {16, 2};
  return {10, 0};
}

}  // namespace

std::optional<long long> ReadNumber(std::u16string_view text) {
  // For empty or all-blank text the search gives npos; min turns that into the whole length, which
  // remove_prefix needs to stay in bounds.
  text.remove_prefix(std::min(text.find_first_not_of(u' '), text.size()));
  bool negative = false;
  if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  // The sign is already gone here, so "-$10" reads as -16, while "$-10" fails at the '-' as no
  // digit.
  const auto [base, prefix] = ReadBase(text);
  text.remove_prefix(prefix);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (const char16_t c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Checked after each digit, so value is at most 2^32 before the next multiplication and cannot
    // overflow a long long, however long the text is.
    if (value > 0x100000000LL) return std::nullopt;  // far outside 32 bits already
  }
  if (negative) value = -value;
  // Tested after the sign is applied: "-2147483648" is accepted, "2147483648" is not.
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return value;
}

// A number ReadNumber rejects as too big gives min, not max: in 1..300, "500" gives 300 but
// "99999999999" gives 1.
int SpinValue(std::u16string_view text, int min, int max) {
  return Limit(ReadNumber(text).value_or(min), min, max);
}

std::u16string SpinText(long long value, int min, int max) {
  const std::string digits = std::to_string(Limit(value, min, max));
  return std::u16string(digits.begin(), digits.end());
}

std::u16string SpinStep(std::u16string_view text, int steps, int min, int max) {
  // The text is clamped before the step: in 1..300, "500" and one step down give 299. The sum is
  // made in long long, so a large step cannot overflow int.
  return SpinText(static_cast<long long>(SpinValue(text, min, max)) + steps, min, max);
}

std::optional<std::u16string> SpinTextOnFocusOut(std::u16string_view text, int min, int max) {
  // Unreadable text counts as min, which is in range, so it is left standing in the box.
  const long long raw = ReadNumber(text).value_or(min);
  if (raw == Limit(raw, min, max)) return std::nullopt;
  return SpinText(raw, min, max);
}

void CreateEditor() { CurrentSlot = kFirstSlot; }

SlotFields GoToSlot(std::u16string_view boxText, std::u16string_view newline) {
  CurrentSlot = static_cast<std::uint16_t>(SpinValue(boxText, kFirstSlot, kLastSlot));
  const TScriptRec& slot = ScriptTable[CurrentSlot];
  SlotFields fields{FieldText(ReadText(slot.Name)), {}};
  for (int j = 1; j <= kLinesPerScript; ++j) {
    if (IsEmpty(slot.Lines[j])) continue;
    if (!fields.lines.empty()) fields.lines += newline;
    fields.lines += FieldText(ReadText(slot.Lines[j]));
  }
  return fields;
}

namespace {

// Stores `text` into `field` as the table always did, and adds to `report` what of it the field
// does not hold. FieldBytes gives one byte per character (a pair of surrogates is one '?'), so
// byte i stands for the text's i-th character.
void StoreField(TSlotText& field, int number, std::u16string_view text, AcceptReport& report) {
  const std::string bytes = FieldBytes(text);
  StoreText(field, bytes);
  // The length is read back from the field, so the report follows what StoreText really kept.
  const std::size_t kept = ReadText(field).size();
  FieldLoss loss{number, {}, {}};
  std::size_t i = 0;
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    std::size_t units = 1;
    const char32_t c = platform::CharAt(text, i, units);
    // Tested before the '?' check, so a character past the cut is reported as cut only, never as
    // replaced too.
    if (b >= kept) {
      loss.cut = text.substr(i);
      break;
    }
    // A '?' the user typed is no loss, hence the look at the source character. In "a😀b" byte 1 is
    // '?' for two units, so i goes from 1 to 3 while b goes to 2.
    if (bytes[b] == '?' && c != u'?') loss.replaced += text.substr(i, units);
    i += units;
  }
  if (!loss.replaced.empty() || !loss.cut.empty()) report.losses.push_back(std::move(loss));
}

// A part of a field as the notice quotes it: «…», its first characters only.
std::u16string Quoted(std::u16string_view text) {
  constexpr std::size_t kShown = 12;
  std::u16string quoted = u"«";
  if (text.size() <= kShown) return quoted + std::u16string(text) + u"»";
  std::size_t n = kShown;
  if (platform::IsSurrogatePair(text, n - 1)) --n;  // a character is never split
  return quoted + std::u16string(text.substr(0, n)) + u"…»";
}

std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string AcceptReport::Notice() const {
  if (StoredAll()) return {};
  std::u16string notice = u"Принято не всё";
  // Only the first entry follows a colon; the dropped-lines part uses the same variable, so it
  // reads properly with or without losses before it.
  const char16_t* separator = u": ";
  for (const FieldLoss& loss : losses) {
    notice += separator;
    separator = u"; ";
    notice += loss.field == 0 ? u"имя" : u"строка " + Number(loss.field);
    notice += u": ";
    if (!loss.replaced.empty()) notice += u"«?» вместо " + Quoted(loss.replaced);
    if (!loss.replaced.empty() && !loss.cut.empty()) notice += u", ";
    if (!loss.cut.empty()) notice += u"обрезано " + Quoted(loss.cut);
  }
  if (droppedLines > 0) {
    notice += separator;
    notice += u"строки после " + Number(kLinesPerScript) + u"-й не приняты (" + Number(droppedLines) + u")";
  }
  return notice;
}

AcceptReport AcceptSlot(std::u16string_view name, const std::vector<std::u16string_view>& lines) {
  // All 101 fields are overwritten.
  AcceptReport report;
  TScriptRec& slot = ScriptTable[CurrentSlot];
  StoreField(slot.Name, 0, name, report);
  for (int j = 1; j <= kLinesPerScript; ++j) {
    // The size test comes first, so lines is not read past its end; the empty text overwrites what
    // an earlier, longer script left in the field.
    StoreField(slot.Lines[j], j, j <= static_cast<int>(lines.size()) ? lines[j - 1] : std::u16string_view(),
               report);
  }
  for (std::size_t j = kLinesPerScript; j < lines.size(); ++j) report.droppedLines += !lines[j].empty();
  return report;
}

// The views point into `text`, which must outlive them.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  // Runs one step past the end to push the last line: empty text gives one empty line, and "a\n"
  // gives "a" and an empty one.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Skips the LF of a CR LF, which would otherwise add an empty line: in "a\r\nb" the next line
    // starts at 3.
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return lines;
}

void SaveCollection(StripWindow& strip) {
  const platform::SaveResult saved = WriteBase();
  if (saved.Landed()) return;
  // Named in full, as the command line names it: the folder is the one the strip was started in.
  const std::string base = platform::FullPath(kBaseFileName);
  ShowFailure(strip, saved.outcome == platform::SaveResult::kDamaged
                         ? base + " " + saved.Damage() + " (" + saved.Cause() + ")"
                         : "could not write " + base + " (" + saved.Cause() + ")");
}

}  // namespace forms
