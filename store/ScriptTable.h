// The collection: 300 numbered script slots of 100 lines each, held for the whole run in one
// statically allocated block that is also, byte for byte, the image of the base file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// A fixed array addressed 1..N, as slots and lines are everywhere in the program.
template <class T, int N>
struct OneBased {
  T Item[N];
  T& operator[](int i) { return Item[i - 1]; }
  const T& operator[](int i) const { return Item[i - 1]; }
  static constexpr int Count = N;
};

constexpr int kMaxText = 128;
constexpr int kLinesPerScript = 100;
constexpr int kSlotCount = 300;

// A counted 8-bit text: the length byte, then the characters. Bytes after the counted ones carry
// no meaning but are kept as they are, in memory and in the file.
struct TSlotText {
  std::uint8_t Len;
  char Chars[kMaxText];
};

struct TScriptRec {
  TSlotText Name;
  OneBased<TSlotText, kLinesPerScript> Lines;  // Lines[j] starts 129 * j bytes into the record
};

using TScriptTable = OneBased<TScriptRec, kSlotCount>;

static_assert(sizeof(TSlotText) == 129 && offsetof(TSlotText, Chars) == 1);
static_assert(sizeof(TScriptRec) == 13029 && offsetof(TScriptRec, Lines) == 129);
static_assert(sizeof(TScriptTable) == 3908700);
static_assert(std::is_trivially_copyable_v<TScriptTable> && std::is_standard_layout_v<TScriptTable>);

// Zero at start: all slots empty. Slot k is the k-th record of the base file.
extern TScriptTable ScriptTable;

// The text of a field: its first n characters, at most 128 even if a loaded length byte says more.
inline std::string_view ReadText(const TSlotText& field) {
  return {field.Chars, field.Len > kMaxText ? std::size_t{kMaxText} : std::size_t{field.Len}};
}

// Stores at most the first 128 characters; the bytes after them keep what they held.
void StoreText(TSlotText& field, std::string_view text);

inline bool IsEmpty(const TSlotText& field) { return field.Len == 0; }
