#include "forms/CollectionText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "forms/TableText.h"
#include "platform/codepage.h"
#include "platform/utf8.h"

namespace forms {
namespace {

constexpr std::string_view kMarker = "===";
constexpr std::string_view kEnd = "=== end";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The editor's mapping (FieldText, FieldBytes) one byte or one character at a time, as table
// look-ups: a whole collection goes through it, without a UTF-16 string or an allocation a field.
// Built from the mapping itself, so the two cannot differ.
struct FieldCodes {
  // Each byte as the editor shows it, in UTF-8 (at most three bytes), its size in the fourth.
  std::array<std::array<char, 4>, 256> utf8{};
  // Whether the byte is the ASCII character of its own value both ways (printable ASCII and the
  // tab): a run of them is copied as it is, in and out.
  std::array<bool, 256> itself{};
  // For each character of the BMP, kByte | the byte that shows as it; 0 where none does, for a
  // character that FieldBytes would not give back.
  std::array<std::uint16_t, 0x10000> byte{};
  static constexpr std::uint16_t kByte = 0x100;
};

const FieldCodes& Codes() {
  static const std::unique_ptr<FieldCodes> codes = [] {
    auto c = std::make_unique<FieldCodes>();
    for (int b = 0; b < 256; ++b) {
      const std::u16string shown = FieldText(std::string(1, static_cast<char>(b)));
      std::string utf8;
      platform::AppendUtf8(utf8, shown);
      std::memcpy(c->utf8[b].data(), utf8.data(), utf8.size());
      c->utf8[b][3] = static_cast<char>(utf8.size());
      // Only a character that comes back as itself has a byte: FieldText(FieldBytes(c)) == c.
      const std::string stored = FieldBytes(shown);
      if (FieldText(stored) == shown)
        c->byte[shown[0]] =
            static_cast<std::uint16_t>(FieldCodes::kByte | static_cast<unsigned char>(stored[0]));
    }
    for (int b = 0; b < 0x80; ++b) c->itself[b] = c->byte[b] == (FieldCodes::kByte | b) && c->utf8[b][3] == 1;
    return c;
  }();
  return *codes;
}

// Whether byte b shows as the ASCII character `c`.
bool ShowsAs(const FieldCodes& codes, char b, char c) {
  const auto& utf8 = codes.utf8[static_cast<unsigned char>(b)];
  return utf8[3] == 1 && utf8[0] == c;
}

// Backslashes, then "===": a script line the reader would take for a marker, so it gets one
// backslash more on the way out and loses one on the way in.
bool NeedsEscape(const FieldCodes& codes, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && ShowsAs(codes, bytes[i], '\\')) ++i;
  return bytes.size() >= i + 3 && ShowsAs(codes, bytes[i], '=') && ShowsAs(codes, bytes[i + 1], '=') &&
         ShowsAs(codes, bytes[i + 2], '=');
}

// The end of the run of bytes from `p` that are their own characters.
const char* RunEnd(const FieldCodes& codes, const char* p, const char* end) {
  while (p != end && codes.itself[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// A slot's block counted: its size in bytes, before it is written.
struct TextCounter {
  std::size_t size = 0;
  void Append(std::string_view s) { size += s.size(); }
  void Field(const FieldCodes& codes, std::string_view bytes) {
    for (const char b : bytes)
      size += static_cast<unsigned char>(codes.utf8[static_cast<unsigned char>(b)][3]);
  }
};

// A slot's block written at `p`, into room counted for it.
struct TextWriter {
  char* p;
  void Append(std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void Field(const FieldCodes& codes, std::string_view bytes) {
    // Its leading run of bytes that are their own characters at once (a whole ASCII line), the
    // rest one table look-up a byte.
    const char* in = bytes.data();
    const char* const end = in + bytes.size();
    const char* const run = RunEnd(codes, in, end);
    std::memcpy(p, in, static_cast<std::size_t>(run - in));
    char* q = p + (run - in);  // not this->p: a char written through it could be this object's
    for (in = run; in != end; ++in) {
      const auto& utf8 = codes.utf8[static_cast<unsigned char>(*in)];
      switch (utf8[3]) {
        case 1: *q++ = utf8[0]; break;
        case 2:
          q[0] = utf8[0];
          q[1] = utf8[1];
          q += 2;
          break;
        default:
          q[0] = utf8[0];
          q[1] = utf8[1];
          q[2] = utf8[2];
          q += 3;
      }
    }
    p = q;
  }
};

bool SlotUsed(const TScriptRec& slot) {
  if (!IsEmpty(slot.Name)) return true;
  for (int j = 1; j <= kLinesPerScript; ++j) {
    if (!IsEmpty(slot.Lines[j])) return true;
  }
  return false;
}

// The slot's last line that holds any text, 0 for none.
int LastLine(const TScriptRec& slot) {
  int last = kLinesPerScript;
  while (last > 0 && IsEmpty(slot.Lines[last])) --last;
  return last;
}

// Slot k's block: its opening, its lines up to the last that holds any text, its end.
template <class Out>
void WriteSlot(Out& out, const FieldCodes& codes, const TScriptRec& slot, int k) {
  out.Append("\n=== ");
  out.Append(std::to_string(k));
  if (!IsEmpty(slot.Name)) {
    out.Append(" ");
    out.Field(codes, ReadText(slot.Name));
  }
  out.Append("\n");
  const int last = LastLine(slot);
  for (int j = 1; j <= last; ++j) {
    const std::string_view line = ReadText(slot.Lines[j]);
    if (NeedsEscape(codes, line)) out.Append("\\");
    out.Field(codes, line);
    out.Append("\n");
  }
  out.Append(kEnd);
  out.Append("\n");
}

std::string Hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// Why the line is no UTF-8 text, looking from line[from]; nothing when it is.
std::optional<std::string> NotUtf8(std::string_view line, std::size_t from = 0) {
  const std::size_t bad = platform::FindNotUtf8(line.substr(from));
  if (bad == std::string_view::npos) return std::nullopt;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "not UTF-8 text (byte 0x%02X at column %zu)",
                static_cast<unsigned char>(line[from + bad]), from + bad + 1);
  return buffer;
}

// Why a character of line[at..at + size) has no place in a field.
std::string NoPlace(std::string_view line, std::size_t at, std::size_t size, char32_t c) {
  // The line is no UTF-8 text before it is a character that has no place.
  if (auto why = NotUtf8(line, at)) return *why;
  if (c < 0x20)
    return "control character " + Hex(c) + " in the text: that byte is written as its picture, " +
           Hex(0x2400 + c);
  return "\"" + std::string(line.substr(at, size)) + "\" (" + Hex(c) + ") has no place in code page " +
         platform::CodePageName();
}

// A name or script line, line[from..], into its field through the editor's mapping; or why it
// cannot go there. Only a character that the field gives back unchanged is taken, so that one the
// code page lacks is refused rather than saved as '?'. The field's UTF-8 is checked on the way, in
// the one pass that most of a collection's text takes; line[0..from) must be UTF-8 already.
std::optional<std::string> StoreField(const FieldCodes& codes, std::string_view line, std::size_t from,
                                      const char* what, TSlotText& field) {
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  // Its leading run of bytes that are their own characters at once (a whole ASCII line), the
  // rest a character at a time. Counted in full, however long the line: past kMaxText no more is
  // kept, and the field is refused.
  const char* const run = RunEnd(codes, begin + from, end);
  std::size_t count = static_cast<std::size_t>(run - (begin + from));
  std::memcpy(field.Chars, begin + from, std::min(count, std::size_t{kMaxText}));
  for (const char* p = run; p != end; ++count) {
    // One table look-up for a byte that is its own character, then two-byte UTF-8 (Cyrillic,
    // Latin-1: from 0xC2 on, so no overlong form), then the rest.
    const auto b = static_cast<unsigned char>(p[0]);
    unsigned byte = b;
    std::size_t size = 1;
    if (!codes.itself[b]) {
      byte = 0;
      if (b - 0xC2u <= 0xDFu - 0xC2u && p + 1 != end && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
        byte = codes.byte[((b & 0x1Fu) << 6) | (static_cast<unsigned char>(p[1]) & 0x3Fu)];
        size = 2;
      }
      if (byte == 0) {
        const auto at = static_cast<std::size_t>(p - begin);
        const char32_t c = platform::Utf8At(line, at, size);
        if (c == platform::kNotUtf8) return NotUtf8(line, at);
        byte = c < 0x10000 ? codes.byte[c] : 0;
        if (byte == 0) return NoPlace(line, at, size, c);
      }
    }
    // Past the 128th character the line is refused whatever it holds: no need to stop writing.
    field.Chars[count % kMaxText] = static_cast<char>(byte);
    p += size;
  }
  if (count > static_cast<std::size_t>(kMaxText))
    return std::string(what) + " of " + std::to_string(count) + " characters: at most " +
           std::to_string(kMaxText) + " fit";
  field.Len = static_cast<std::uint8_t>(count);
  return std::nullopt;
}

// The text's lines one after the other, each without its line end (LF or CR LF), numbered from 1.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (start_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', start_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(start_, end - start_);
    start_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
  int number_ = 0;
};

// "=== N" or "=== N name": the slot number and the name. A number past kSlotCount stops growing
// there, so that none wraps into 1..kSlotCount however many digits it has.
bool ReadSlotLine(std::string_view line, long& slot, std::string_view& name) {
  if (line.substr(0, kMarker.size() + 1) != "=== ") return false;
  std::size_t i = kMarker.size() + 1, digits = 0;
  slot = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
    if (slot <= kSlotCount) slot = slot * 10 + (line[i] - '0');
  }
  if (digits == 0 || (i < line.size() && line[i] != ' ')) return false;
  name = line.substr(i < line.size() ? i + 1 : i);  // within the line, for the columns
  return true;
}

bool IsEscaped(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == '\\') ++i;
  return i > 0 && line.substr(i, kMarker.size()) == kMarker;
}

// The text's lines into the table, one at a time: the header, then outside a block a slot's
// opening (or a comment or blank line), inside one its script lines up to its end. Each says why
// a line does not fit where it stands, every one first if it is no UTF-8 text.
class CollectionReader {
 public:
  explicit CollectionReader(TScriptTable& table) : table_(table) {}

  std::optional<std::string> Read(std::string_view line, int number) {
    // Every line, the header and comments too: a CR alone would hide the lines it ends.
    if (line.find('\r') != std::string_view::npos)
      return "a carriage return that ends no line: lines end with LF or CR LF";
    if (number == 1) return Header(line);
    return slot_ == 0 ? Opening(line, number) : ScriptLine(line);
  }

  // Why the text may not end here.
  std::optional<std::string> AtEnd() const {
    if (slot_ == 0) return std::nullopt;
    return "the text ends inside slot " + std::to_string(slot_) + " (begun on line " +
           std::to_string(slotLine_) + "): expected \"=== end\"";
  }

 private:
  static std::optional<std::string> Header(std::string_view line) {
    if (auto why = NotUtf8(line)) return why;
    if (line.substr(0, kCollectionHeader.size()) != kCollectionHeader)
      return "expected \"" + std::string(kCollectionHeader) + "\": this is no collection's text";
    return std::nullopt;
  }

  std::optional<std::string> Opening(std::string_view line, int number) {
    if (auto why = NotUtf8(line)) return why;
    if (line.empty() || line[0] == '#') return std::nullopt;
    long n = 0;
    std::string_view name;
    if (!ReadSlotLine(line, n, name)) return "expected \"=== <slot> <name>\" to begin a slot";
    if (n < 1 || n > kSlotCount)
      return "slot " + std::string(line.substr(4, line.find(' ', 4) - 4)) + " is outside 1.." +
             std::to_string(kSlotCount);
    if (firstLine_[n] != 0)
      return "slot " + std::to_string(n) + " is given twice (first on line " + std::to_string(firstLine_[n]) +
             ")";
    const std::size_t from = static_cast<std::size_t>(name.data() - line.data());
    if (auto why = StoreField(codes_, line, from, "a name", table_[static_cast<int>(n)].Name)) return why;
    slot_ = static_cast<int>(n);
    firstLine_[n] = slotLine_ = number;
    lines_ = 0;
    return std::nullopt;
  }

  std::optional<std::string> ScriptLine(std::string_view line) {
    if (line.substr(0, kMarker.size()) == kMarker) {
      if (auto why = NotUtf8(line)) return why;
      if (line != kEnd)
        return "expected \"=== end\" to close slot " + std::to_string(slot_) + " (begun on line " +
               std::to_string(slotLine_) + ")";
      slot_ = 0;
      return std::nullopt;
    }
    const std::size_t from = IsEscaped(line) ? 1 : 0;
    ++lines_;
    if (lines_ <= kLinesPerScript)
      return StoreField(codes_, line, from, "a script line", table_[slot_].Lines[lines_]);
    if (auto why = NotUtf8(line)) return why;
    // Empty lines past the last one are what a slot holds anyway.
    if (line.size() == from) return std::nullopt;
    return "slot " + std::to_string(slot_) + " has more than " + std::to_string(kLinesPerScript) + " lines";
  }

  const FieldCodes& codes_ = Codes();
  TScriptTable& table_;
  int slot_ = 0;      // the slot whose block is open, 0 outside a block
  int slotLine_ = 0;  // where that block began
  int lines_ = 0;     // script lines read in it
  int firstLine_[kSlotCount + 1] = {};
};

}  // namespace

std::string CollectionText(const TScriptTable& table) {
  const FieldCodes& codes = Codes();
  std::string out(kCollectionHeader);
  out += ", code page " + platform::CodePageName() + "\n";
  // Counted first, so that the text is written into room made once.
  TextCounter counter{out.size()};
  for (int k = 1; k <= kSlotCount; ++k) {
    if (SlotUsed(table[k])) WriteSlot(counter, codes, table[k], k);
  }
  const std::size_t header = out.size();
  out.resize(counter.size);
  TextWriter writer{out.data() + header};
  for (int k = 1; k <= kSlotCount; ++k) {
    if (SlotUsed(table[k])) WriteSlot(writer, codes, table[k], k);
  }
  return out;
}

std::optional<TextError> ReadCollectionText(std::string_view text, TScriptTable& table) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  // Every field is written from its start, and what follows its counted bytes stays zero.
  std::memset(&table, 0, sizeof table);
  LineCursor lines(text);
  std::string_view line;
  if (!lines.Next(line))
    return TextError{1, "expected \"" + std::string(kCollectionHeader) + "\": the text is empty"};
  CollectionReader reader(table);
  do {
    if (auto why = reader.Read(line, lines.Number())) return TextError{lines.Number(), std::move(*why)};
  } while (lines.Next(line));
  if (auto why = reader.AtEnd()) return TextError{lines.Number(), std::move(*why)};
  return std::nullopt;
}

}  // namespace forms
