/*
 * Checks the length-prefixed text fields and the in-memory layout of the global script table.
 * Storing text sets the length byte and overwrites only as many character bytes as the text has,
 * while reading trusts the length byte up to 128. The layout cases pin byte offsets, because the
 * table's memory serves as its file image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/ScriptTable.h"

namespace {

struct StoreCase {
  const char* label;
  std::string before;  // text stored first, filling the field's bytes
  std::string text;    // text stored second
  int expectLen;
  // Compared only over its own length, so a case may leave the rest of the field unchecked.
  std::string expectBytes;  // the 128 character bytes afterwards, as far as they matter
};

class StoreText_ : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreText_, CutsAtLimitAndKeepsTheBytesAfterTheText) {
  const StoreCase& c = GetParam();
  TSlotText field{};
  // Leaves known bytes behind for the second store: "abc" over "0123456789" gives length 3 and the
  // bytes "abc3456789".
  StoreText(field, c.before);
  StoreText(field, c.text);
  EXPECT_EQ(field.Len, c.expectLen);
  EXPECT_EQ(std::string(field.Chars, c.expectBytes.size()), c.expectBytes);
  EXPECT_EQ(ReadText(field), c.text.substr(0, 128));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreText_,
    ::testing::Values(StoreCase{"long_text_cut", "", std::string(200, 'x'), 128, std::string(128, 'x')},
                      StoreCase{"exactly_128", "", std::string(128, 'y'), 128, std::string(128, 'y')},
                      StoreCase{"empty_keeps_bytes", "0123456789", "", 0, "0123456789"},
                      StoreCase{"shorter_over_longer", "0123456789", "abc", 3,
                                "abc3456789" + std::string(118, '\0')},
                      StoreCase{"into_fresh_field", "", "hi", 2, "hi" + std::string(126, '\0')}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReadText, UsesAtMost128CharactersOfAnOversizedLengthByte) {
  TSlotText field{};
  std::memset(field.Chars, 'z', sizeof field.Chars);
  field.Len = 200;
  EXPECT_EQ(ReadText(field), std::string(128, 'z'));
  EXPECT_EQ(field.Len, 200);  // the raw byte stays for the next save
}

TEST(ScriptTable, AddressesSlotsAndLinesFromOneAtTheirFileOffsets) {
  const char* base = reinterpret_cast<const char*>(&ScriptTable);
  EXPECT_EQ(reinterpret_cast<const char*>(&ScriptTable[1]), base);
  // A slot is 101 fields of 129 bytes, the name and 100 lines, each a length byte plus 128
  // characters: 13029 in all.
  EXPECT_EQ(reinterpret_cast<const char*>(&ScriptTable[300]), base + 299 * 13029);
  EXPECT_EQ(reinterpret_cast<const char*>(&ScriptTable[2].Lines[1]), base + 13029 + 129);
  EXPECT_EQ(reinterpret_cast<const char*>(&ScriptTable[2].Lines[100]), base + 13029 + 129 * 100);
}

// Relies on no earlier test in the process having written to the global table; the field tests
// above use locals.
TEST(ScriptTable, StartsWithEveryByteZero) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&ScriptTable);
  std::size_t nonzero = 0;
  for (std::size_t i = 0; i < sizeof ScriptTable; ++i) nonzero += p[i] != 0;
  EXPECT_EQ(nonzero, 0u);
}

}  // namespace
