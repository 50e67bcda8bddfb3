#include "forms/CollectionText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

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
  // For each character of the BMP, kByte | the byte that shows as it; 0 where none does, for a
  // character that FieldBytes would not give back.
  std::array<std::uint16_t, 0x10000> byte{};
  static constexpr std::uint16_t kByte = 0x100;
  // For each two bytes of a text, read as one uint16_t: the byte that the character the first
  // one begins stands for, and how far it moves the count of characters in the high byte: kStarts
  // for a character, 0 for a continuation byte that follows a lead byte, kStop where the two are
  // not ASCII or two-byte UTF-8 whose characters have a byte, which takes the count past any
  // field. So a field is read one byte at a time without a branch or a chain from one character
  // to the next.
  std::array<std::uint16_t, 0x10000> pair{};
  static constexpr std::uint16_t kStarts = 0x100;
  static constexpr std::uint16_t kStop = 0xFF00;
};

bool Continues(unsigned b) { return (b & 0xC0) == 0x80; }

// The entry of `pair` for the bytes `first`, `next`.
std::uint16_t PairCode(const FieldCodes& c, unsigned first, unsigned next) {
  if (Continues(first)) return Continues(next) ? FieldCodes::kStop : 0;
  unsigned byte = 0;
  if (first < 0x80 && !Continues(next)) byte = c.byte[first];
  if (first >= 0xC2 && first <= 0xDF && Continues(next))
    byte = c.byte[((first & 0x1Fu) << 6) | (next & 0x3Fu)];
  if (byte == 0) return FieldCodes::kStop;
  return static_cast<std::uint16_t>(FieldCodes::kStarts | (byte & 0xFFu));
}

std::uint16_t Pair(const char* at) {
  std::uint16_t two = 0;
  std::memcpy(&two, at, 2);
  return two;
}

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
    for (unsigned first = 0; first < 256; ++first) {
      for (unsigned next = 0; next < 256; ++next) {
        const char two[2] = {static_cast<char>(first), static_cast<char>(next)};
        c->pair[Pair(two)] = PairCode(*c, first, next);
      }
    }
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

// Calls job(run) for each run in [0, runs), on up to `threads` threads (this one among them), each
// taking the next run as it comes, so that one that starts late or runs slowly takes fewer; false
// when a job does, and the runs not begun are then left. Without threads, this one does them all.
template <class Job>
bool InThreads(std::size_t runs, std::size_t threads, const Job& job) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t run = next++; run < runs && !failed; run = next++) {
      if (!job(run)) failed = true;
    }
  };
  std::vector<std::thread> others;
  others.reserve(threads > 1 ? threads - 1 : 0);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      others.emplace_back(work);
    } catch (...) {
      break;  // the runs are done by the threads there are
    }
  }
  work();
  for (std::thread& t : others) t.join();
  return !failed;
}

// How many threads a job of `amount` takes, at one for each `each` of it: past a few they cost more
// than they save.
std::size_t Threads(std::size_t amount, std::size_t each) {
  constexpr std::size_t kMostThreads = 8;
  static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min({cores, kMostThreads, (amount + each - 1) / each});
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
  // Each byte's four bytes written, as many of them kept as it takes: the last copy reaches at
  // most three bytes past the field, into the line end and the block's end that follow it.
  void Field(const FieldCodes& codes, std::string_view bytes) {
    char* q = p;  // not this->p: a char written through it could be this object's, for the compiler
    const auto put = [&](char b) {
      const auto& utf8 = codes.utf8[static_cast<unsigned char>(b)];
      std::uint32_t four = 0;
      std::memcpy(&four, utf8.data(), 4);
      std::memcpy(q, &four, 4);
      if constexpr (std::endian::native == std::endian::little) {
        q += four >> 24;
      } else {
        q += static_cast<unsigned char>(utf8[3]);
      }
    };
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
      put(bytes[i]);
      put(bytes[i + 1]);
      put(bytes[i + 2]);
      put(bytes[i + 3]);
    }
    for (; i < bytes.size(); ++i) put(bytes[i]);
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
void WriteSlot(Out& out, const FieldCodes& codes, const TScriptTable& table, int k) {
  const TScriptRec& slot = table[k];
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

// A field of at most kMaxText ASCII and two-byte characters that all have a byte, line[from..],
// into `field`, as StoreField would store it; false, with `field` untouched, for any other. The
// line's last byte is read as if a line end followed it.
bool StorePlainField(const FieldCodes& codes, std::string_view line, std::size_t from, TSlotText& field) {
  constexpr std::size_t kMaxBytes = std::size_t{2} * kMaxText;
  const std::size_t size = line.size() - from;
  if (size > kMaxBytes) return false;
  if (size == 0) {
    field.Len = 0;
    return true;
  }
  const char* const in = line.data() + from;
  if (Continues(static_cast<unsigned char>(in[0]))) return false;
  // Written at the count's low byte: past kMaxText it only tells that the field is refused.
  char out[256];
  static_assert(kMaxBytes <= 256 && FieldCodes::kStop >> 8 > kMaxText);
  std::size_t count = 0;
  const auto take = [&](const char* at) {
    const std::uint32_t code = codes.pair[Pair(at)];
    out[count & 0xFFu] = static_cast<char>(code);
    count += code >> 8;
  };
  std::size_t i = 0;
  for (; i + 4 < size; i += 4) {
    take(in + i);
    take(in + i + 1);
    take(in + i + 2);
    take(in + i + 3);
  }
  for (; i + 1 < size; ++i) take(in + i);
  const char two[2] = {in[size - 1], '\n'};
  take(two);
  if (count > static_cast<std::size_t>(kMaxText)) return false;
  std::memcpy(field.Chars, out, count);
  field.Len = static_cast<std::uint8_t>(count);
  return true;
}

// A name or script line, line[from..], into its field through the editor's mapping; or why it
// cannot go there. Only a character that the field gives back unchanged is taken, so that one the
// code page lacks is refused rather than saved as '?'. The field's UTF-8 is checked on the way, in
// the one pass that most of a collection's text takes; line[0..from) must be UTF-8 already.
std::optional<std::string> StoreField(std::string_view line, std::size_t from, const char* what,
                                      TSlotText& field) {
  const FieldCodes& codes = Codes();
  if (StorePlainField(codes, line, from, field)) return std::nullopt;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  char* const out = field.Chars;
  std::size_t count = 0;
  for (const char* p = begin + from; p != end; ++count) {
    // Each way forward a fixed step, so that the next character's place is known before this one
    // is looked up: ASCII, then two bytes (Cyrillic, Latin-1), then the rest.
    const char* const at = p;
    const auto b = static_cast<unsigned char>(p[0]);
    unsigned byte = 0;
    if (b < 0x80) {
      byte = codes.byte[b];
      ++p;
    } else if ((b & 0xE0) == 0xC0 && p + 1 != end && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
      const unsigned c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(p[1]) & 0x3Fu);
      byte = codes.byte[c] & (c < 0x80 ? 0u : ~0u);  // below 0x80, an overlong form: no UTF-8
      p += 2;
    }
    if (byte == 0) {
      std::size_t size = 0;
      const char32_t c = platform::Utf8At(line, static_cast<std::size_t>(at - begin), size);
      if (c == platform::kNotUtf8) return NotUtf8(line, static_cast<std::size_t>(at - begin));
      byte = c < 0x10000 ? codes.byte[c] : 0;
      if (byte == 0) return NoPlace(line, static_cast<std::size_t>(at - begin), size, c);
      p = at + size;
    }
    // Past the 128th character the line is refused whatever it holds: no need to stop writing.
    out[count % kMaxText] = static_cast<char>(byte);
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

// "=== N" or "=== N name": the slot number (0 when it is no number or too long for one) and the name.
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

// A name or script line that the reader left for later: where in the text it begins, without what
// comes before the field, its size, and which of the table's fields it goes to.
struct PendingField {
  std::uint32_t at;
  std::uint16_t size;   // a field's line is far shorter; a longer one is refused, not left
  std::uint16_t field;  // slot * kFieldsASlot + line, line 0 for the name
};
constexpr int kFieldsASlot = kLinesPerScript + 1;

TSlotText& FieldOf(TScriptTable& table, std::uint16_t field) {
  const int slot = field / kFieldsASlot, line = field % kFieldsASlot;
  return line == 0 ? table[slot].Name : table[slot].Lines[line];
}

// The pending fields [begin, end) into their places, each field's bytes after its length zeroed;
// false if any is refused (why is left to the reader that stores them one by one).
bool StorePending(const PendingField* pending, const char* text, TScriptTable& table, std::size_t begin,
                  std::size_t end) noexcept {
  try {
    for (std::size_t i = begin; i < end; ++i) {
      const PendingField& p = pending[i];
      TSlotText& field = FieldOf(table, p.field);
      if (StoreField({text + p.at, p.size}, 0, "a field", field)) return false;
      std::memset(field.Chars + field.Len, 0, kMaxText - field.Len);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The fields the reader leaves, stored by other threads while it reads on: each field is its own
// line and its own place in the table, so the bytes are the same whichever thread stores which.
// A thread takes the next run of fields once the reader has left it whole, and this thread takes
// runs too once the reading is done; without other threads, it stores them all then.
class FieldQueue {
 public:
  FieldQueue(std::string_view text, TScriptTable& table, std::size_t threads)
      : text_(text.data()),
        table_(table),
        fields_(new PendingField[kMostFields]) {  // left uninitialized: touched as filled
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { Store(); });
      } catch (...) {
        break;  // the runs are stored by the threads there are
      }
    }
  }
  FieldQueue(const FieldQueue&) = delete;
  FieldQueue& operator=(const FieldQueue&) = delete;
  ~FieldQueue() { Finish(false); }

  // The field `line` (0 for the name) of `slot` is `text`, within the queue's text.
  void Add(std::string_view text, int slot, int line) {
    // Each slot's name and lines are fields once, so the first never happens.
    if (added_ == kMostFields || text.size() > UINT16_MAX) {
      overflow_ = true;
      return;
    }
    fields_[added_++] = {static_cast<std::uint32_t>(text.data() - text_),
                         static_cast<std::uint16_t>(text.size()),
                         static_cast<std::uint16_t>(slot * kFieldsASlot + line)};
    if (added_ % kRun == 0 && !threads_.empty()) Publish(kReading);
  }

  std::span<const PendingField> Fields() const { return {fields_.get(), added_}; }

  // No more fields: the text was read whole (`read`), or the threads stop at the run they are on.
  // Whether every field was stored.
  bool Finish(bool read) {
    if (finished_) return false;
    finished_ = true;
    read = read && !overflow_;
    Publish(read ? kRead : kStopped);
    if (read) Store();
    for (std::thread& t : threads_) t.join();
    return read && !refused_;
  }

 private:
  enum State { kReading, kRead, kStopped };
  static constexpr std::size_t kMostFields = std::size_t{kSlotCount} * kFieldsASlot;
  static constexpr std::size_t kRun = 1024;

  void Publish(State state) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      published_ = added_;
      state_ = state;
    }
    ready_.notify_all();
  }

  void Store() {
    for (;;) {
      const std::size_t begin = next_.fetch_add(kRun);
      std::size_t end = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return state_ != kReading || published_ >= begin + kRun; });
        if (state_ == kStopped) return;
        end = std::min(begin + kRun, published_);
      }
      if (begin >= end || refused_) return;
      if (!StorePending(fields_.get(), text_, table_, begin, end)) refused_ = true;
    }
  }

  const char* text_;
  TScriptTable& table_;
  const std::unique_ptr<PendingField[]> fields_;
  std::size_t added_ = 0;  // the reader's alone
  bool overflow_ = false;
  bool finished_ = false;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  State state_ = kReading;     // under mutex_
  std::size_t published_ = 0;  // under mutex_: the fields the threads may take
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> refused_{false};
};

// Zeroes the fields of `table` that no pending field fills: those are written whole.
void ZeroTheRest(std::span<const PendingField> pending, TScriptTable& table) {
  std::vector<std::uint8_t> filled(std::size_t{kSlotCount + 1} * kFieldsASlot);
  for (const PendingField& p : pending) filled[p.field] = 1;
  for (int field = kFieldsASlot; field < (kSlotCount + 1) * kFieldsASlot; ++field) {
    if (filled[static_cast<std::size_t>(field)] == 0)
      std::memset(&FieldOf(table, static_cast<std::uint16_t>(field)), 0, sizeof(TSlotText));
  }
}

// The text's lines into the table, one at a time: the header, then outside a block a slot's
// opening (or a comment or blank line), inside one its script lines up to its end. Each says why
// a line does not fit where it stands, every one first if it is no UTF-8 text. Given `pending`,
// it leaves every field there instead of storing it, and says nothing of what they hold.
class CollectionReader {
 public:
  explicit CollectionReader(TScriptTable& table, FieldQueue* pending = nullptr)
      : table_(table), pending_(pending) {}

  std::optional<std::string> Read(std::string_view line, int number) {
    // Every line, the header and comments too: a CR alone would hide the lines it ends. A script
    // line left for later is refused there if it holds one (a CR is a byte's picture in a field).
    const bool forLater = pending_ != nullptr && number != 1 && slot_ != 0 && lines_ < kLinesPerScript &&
                          line.substr(0, kMarker.size()) != kMarker;
    if (!forLater && line.find('\r') != std::string_view::npos)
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
    if (auto why = Store(line, from, "a name", static_cast<int>(n), 0)) return why;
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
    if (lines_ <= kLinesPerScript) return Store(line, from, "a script line", slot_, lines_);
    if (auto why = NotUtf8(line)) return why;
    // Empty lines past the last one are what a slot holds anyway.
    if (line.size() == from) return std::nullopt;
    return "slot " + std::to_string(slot_) + " has more than " + std::to_string(kLinesPerScript) + " lines";
  }

  // Line `number` of `slot`, 0 for its name.
  std::optional<std::string> Store(std::string_view line, std::size_t from, const char* what, int slot,
                                   int number) {
    TSlotText& field = number == 0 ? table_[slot].Name : table_[slot].Lines[number];
    if (pending_ == nullptr) return StoreField(line, from, what, field);
    pending_->Add(line.substr(from), slot, number);
    return std::nullopt;
  }

  TScriptTable& table_;
  FieldQueue* pending_;
  int slot_ = 0;      // the slot whose block is open, 0 outside a block
  int slotLine_ = 0;  // where that block began
  int lines_ = 0;     // script lines read in it
  int firstLine_[kSlotCount + 1] = {};
};

// The text read line by line, each field stored as it comes: the first error is the one reported.
std::optional<TextError> ReadOneByOne(std::string_view text, TScriptTable& table, FieldQueue* pending) {
  LineCursor lines(text);
  std::string_view line;
  if (!lines.Next(line))
    return TextError{1, "expected \"" + std::string(kCollectionHeader) + "\": the text is empty"};
  CollectionReader reader(table, pending);
  do {
    if (auto why = reader.Read(line, lines.Number())) return TextError{lines.Number(), std::move(*why)};
  } while (lines.Next(line));
  if (auto why = reader.AtEnd()) return TextError{lines.Number(), std::move(*why)};
  return std::nullopt;
}

}  // namespace

std::string CollectionText(const TScriptTable& table) {
  const FieldCodes& codes = Codes();
  std::vector<int> used;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (SlotUsed(table[k])) used.push_back(k);
  }
  std::string out(kCollectionHeader);
  out += ", code page " + platform::CodePageName() + "\n";
  // Each slot's block counted, then written at its place: both a run of slots at a time, on as
  // many threads as the collection is worth.
  constexpr std::size_t kSlotsARun = 8;
  const std::size_t runs = (used.size() + kSlotsARun - 1) / kSlotsARun;
  std::size_t lines = 0;
  for (const int k : used) lines += static_cast<std::size_t>(LastLine(table[k]));
  const std::size_t threads = Threads(lines, 2048);
  std::vector<std::size_t> at(used.size() + 1);
  InThreads(runs, threads, [&](std::size_t run) {
    for (std::size_t i = run * kSlotsARun; i < std::min(used.size(), (run + 1) * kSlotsARun); ++i) {
      TextCounter counter;
      WriteSlot(counter, codes, table, used[i]);
      at[i + 1] = counter.size;
    }
    return true;
  });
  at[0] = out.size();
  for (std::size_t i = 1; i < at.size(); ++i) at[i] += at[i - 1];
  out.resize(at.back());
  InThreads(runs, threads, [&](std::size_t run) {
    for (std::size_t i = run * kSlotsARun; i < std::min(used.size(), (run + 1) * kSlotsARun); ++i) {
      TextWriter writer{out.data() + at[i]};
      WriteSlot(writer, codes, table, used[i]);
    }
    return true;
  });
  return out;
}

std::optional<TextError> ReadCollectionText(std::string_view text, TScriptTable& table) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  // First the lines' order and markers, each field left to other threads as it comes; on any fault
  // of either, all again one line after the other here, for the first error and its line.
  if (text.size() > UINT32_MAX) {
    std::memset(&table, 0, sizeof table);
    return ReadOneByOne(text, table, nullptr);
  }
  // A thread for each quarter megabyte of text, as many as are worth it.
  FieldQueue pending(text, table, Threads(text.size(), std::size_t{1} << 18));
  const bool read = !ReadOneByOne(text, table, &pending);
  if (read) ZeroTheRest(pending.Fields(), table);
  if (pending.Finish(read)) return std::nullopt;
  std::memset(&table, 0, sizeof table);
  return ReadOneByOne(text, table, nullptr);
}

}  // namespace forms
