#include "forms/CollectionText.h"

#include <cstdio>
#include <cstring>

#include "forms/TableText.h"
#include "platform/codepage.h"
#include "platform/utf8.h"

namespace forms {
namespace {

constexpr std::string_view kMarker = "===";
constexpr std::string_view kEnd = "=== end";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. On failure `bad` is
// the offset of the first byte that does not begin or continue a character.
bool DecodeUtf8(std::string_view in, std::u16string& out, std::size_t& bad) {
  out.resize(in.size());  // never more units than bytes
  char16_t* o = out.data();
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    int more = 0;
    char32_t c = b;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, c = b & 0x07;
    } else {
      bad = i;
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      if (i + k >= in.size() || (static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) {
        bad = i + k < in.size() ? i + k : i;
        return false;
      }
      c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    }
    if ((more == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (more == 3 && (c < 0x10000 || c > 0x10FFFF))) {
      bad = i;
      return false;
    }
    if (c < 0x10000) {
      *o++ = static_cast<char16_t>(c);
    } else {
      *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    i += 1 + more;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return true;
}

std::string Hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// Backslashes, then "===": a script line the reader would take for a marker, so it gets one
// backslash more on the way out and loses one on the way in.
bool NeedsEscape(std::u16string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == u'\\') ++i;
  return line.substr(i, 3) == u"===";
}

bool IsEscaped(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == '\\') ++i;
  return i > 0 && line.substr(i, kMarker.size()) == kMarker;
}

bool SlotUsed(const TScriptRec& slot) {
  if (!IsEmpty(slot.Name)) return true;
  for (int j = 1; j <= kLinesPerScript; ++j) {
    if (!IsEmpty(slot.Lines[j])) return true;
  }
  return false;
}

// The field a name or script line of the text stands for, through the editor's mapping; or, in
// `error`, why none does. Only text that the field gives back unchanged is accepted, so that a
// character the code page lacks is refused rather than saved as '?'.
bool FieldFromText(std::string_view utf8, const char* what, std::u16string& units, std::string& bytes,
                   std::string& error) {
  std::size_t bad = 0;
  if (!DecodeUtf8(utf8, units, bad)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "not UTF-8 text (byte 0x%02X at column %zu)",
                  static_cast<unsigned char>(utf8[bad]), bad + 1);
    error = buffer;
    return false;
  }
  bytes = FieldBytes(units);
  const std::u16string back = FieldText(bytes);
  if (back != units) {
    std::size_t i = 0, n = 1;
    for (std::size_t b = 0; b < bytes.size(); ++b, i += n) {
      const char32_t c = platform::CharAt(units, i, n);
      if (n == 1 && back[b] == units[i]) continue;
      if (c < 0x20) {
        error = "control character " + Hex(c) + " in the text: that byte is written as its picture, " +
                Hex(0x2400 + c);
      } else {
        std::string shown;
        platform::AppendUtf8(shown, units.substr(i, n));
        error = "\"" + shown + "\" (" + Hex(c) + ") has no place in code page " + platform::CodePageName();
      }
      return false;
    }
  }
  if (bytes.size() > static_cast<std::size_t>(kMaxText)) {
    error = std::string(what) + " of " + std::to_string(bytes.size()) + " characters: at most " +
            std::to_string(kMaxText) + " fit";
    return false;
  }
  return true;
}

// "=== N" or "=== N name": the slot number (0 when it is no number or too long for one) and the name.
bool ReadSlotLine(std::string_view line, long& slot, std::string_view& name) {
  if (line.substr(0, kMarker.size() + 1) != "=== ") return false;
  std::size_t i = kMarker.size() + 1, digits = 0;
  slot = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
    if (slot <= kSlotCount) slot = slot * 10 + (line[i] - '0');
  }
  if (digits == 0 || (i < line.size() && line[i] != ' ')) return false;
  name = i < line.size() ? line.substr(i + 1) : std::string_view();
  return true;
}

}  // namespace

std::string CollectionText(const TScriptTable& table) {
  std::string out;
  out.reserve(sizeof table);  // a full collection of plain text; more grows it
  out += kCollectionHeader;
  out += ", code page " + platform::CodePageName() + "\n";
  for (int k = 1; k <= kSlotCount; ++k) {
    const TScriptRec& slot = table[k];
    if (!SlotUsed(slot)) continue;
    out += "\n=== " + std::to_string(k);
    if (!IsEmpty(slot.Name)) {
      out += ' ';
      platform::AppendUtf8(out, FieldText(ReadText(slot.Name)));
    }
    out += '\n';
    int last = kLinesPerScript;
    while (last > 0 && IsEmpty(slot.Lines[last])) --last;
    for (int j = 1; j <= last; ++j) {
      const std::u16string line = FieldText(ReadText(slot.Lines[j]));
      if (NeedsEscape(line)) out += '\\';
      platform::AppendUtf8(out, line);
      out += '\n';
    }
    out += kEnd;
    out += '\n';
  }
  return out;
}

std::optional<TextError> ReadCollectionText(std::string_view text, TScriptTable& table) {
  std::memset(&table, 0, sizeof table);
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

  int number = 0;    // of the line being read
  int slot = 0;      // the slot whose block is open, 0 outside a block
  int slotLine = 0;  // where that block began
  int lines = 0;     // script lines read in it
  int firstLine[kSlotCount + 1] = {};
  std::u16string units;
  std::string bytes, error;
  auto fail = [&](std::string what) { return TextError{number, std::move(what)}; };

  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CR LF line ends
    ++number;
    // Every line, the header and comments too: a CR alone would hide the lines it ends.
    if (line.find('\r') != std::string_view::npos)
      return fail("a carriage return that ends no line: lines end with LF or CR LF");
    if (std::size_t bad = 0; !DecodeUtf8(line, units, bad)) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "not UTF-8 text (byte 0x%02X at column %zu)",
                    static_cast<unsigned char>(line[bad]), bad + 1);
      return fail(buffer);
    }

    if (number == 1) {
      if (line.substr(0, kCollectionHeader.size()) != kCollectionHeader)
        return fail("expected \"" + std::string(kCollectionHeader) + "\": this is no collection's text");
      continue;
    }
    if (slot == 0) {
      if (line.empty() || line[0] == '#') continue;
      long n = 0;
      std::string_view name;
      if (!ReadSlotLine(line, n, name)) return fail("expected \"=== <slot> <name>\" to begin a slot");
      if (n < 1 || n > kSlotCount)
        return fail("slot " + std::string(line.substr(4, line.find(' ', 4) - 4)) + " is outside 1.." +
                    std::to_string(kSlotCount));
      if (firstLine[n] != 0)
        return fail("slot " + std::to_string(n) + " is given twice (first on line " +
                    std::to_string(firstLine[n]) + ")");
      if (!FieldFromText(name, "a name", units, bytes, error)) return fail(error);
      StoreText(table[static_cast<int>(n)].Name, bytes);
      slot = static_cast<int>(n);
      firstLine[n] = slotLine = number;
      lines = 0;
      continue;
    }
    if (line.substr(0, kMarker.size()) == kMarker) {
      if (line != kEnd)
        return fail("expected \"=== end\" to close slot " + std::to_string(slot) + " (begun on line " +
                    std::to_string(slotLine) + ")");
      slot = 0;
      continue;
    }
    if (IsEscaped(line)) line.remove_prefix(1);
    ++lines;
    // Empty lines past the last one are what a slot holds anyway.
    if (lines > kLinesPerScript && line.empty()) continue;
    if (lines > kLinesPerScript)
      return fail("slot " + std::to_string(slot) + " has more than " + std::to_string(kLinesPerScript) +
                  " lines");
    if (!FieldFromText(line, "a script line", units, bytes, error)) return fail(error);
    StoreText(table[slot].Lines[lines], bytes);
  }
  if (number == 0)
    return TextError{1, "expected \"" + std::string(kCollectionHeader) + "\": the text is empty"};
  if (slot != 0)
    return TextError{number, "the text ends inside slot " + std::to_string(slot) + " (begun on line " +
                                 std::to_string(slotLine) + "): expected \"=== end\""};
  return std::nullopt;
}

}  // namespace forms
