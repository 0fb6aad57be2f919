/*
 * Checks the scrambling key and UnscrambleBuffer: the key's length and character range, that the
 * key restarts at position zero every key length and at every call, that two passes give back the
 * input (so the same function also scrambles), and that a zero length writes nothing.
 */
#include "db/database.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScrambleKey, isSeventySixPrintableCharactersWithoutBlank)
{
    ASSERT_EQ(ScrambleKeyLength, 76u);
    for (ULONG i = 0; i < ScrambleKeyLength; ++i) {
        EXPECT_GE(ScrambleKey[i], 0x21) << i;
        EXPECT_LE(ScrambleKey[i], 0x7E) << i;
    }
    // A NUL follows the last key character, so the key is also a C string of exactly
    // ScrambleKeyLength characters.
    EXPECT_EQ(ScrambleKey[ScrambleKeyLength], '\0');
}

// A zero byte unscrambles to the key character it was combined with.
TEST(UnscrambleBuffer, keyRestartsEverySeventySixBytes)
{
    std::vector<BYTE> buffer(200, 0);
    UnscrambleBuffer(buffer.data(), static_cast<ULONG>(buffer.size()));
    const struct {
        std::size_t byte;
        std::size_t keyPosition;
    } cases[] = {{0, 0}, {1, 1}, {75, 75}, {76, 0}, {77, 1}, {151, 75}, {152, 0}, {199, 47}};
    for (const auto& c : cases)
        EXPECT_EQ(buffer[c.byte], static_cast<BYTE>(ScrambleKey[c.keyPosition])) << "byte " << c.byte;
}

TEST(UnscrambleBuffer, eachCallStartsAtKeyPositionZero)
{
    BYTE first[3] = {0, 0, 0};
    BYTE second[3] = {0, 0, 0};
    UnscrambleBuffer(first, 3);
    UnscrambleBuffer(second, 3);
    EXPECT_EQ(std::vector<BYTE>(first, first + 3), std::vector<BYTE>(second, second + 3));
    EXPECT_EQ(first[0], static_cast<BYTE>(ScrambleKey[0]));
}

TEST(UnscrambleBuffer, twiceGivesBackTheBytes)
{
    for (ULONG length : {1u, 2u, 75u, 76u, 77u, 152u, 153u, 1000u}) {
        std::vector<BYTE> original(length);
        for (ULONG i = 0; i < length; ++i)
            original[i] = static_cast<BYTE>(i * 37 + 11);
        std::vector<BYTE> buffer = original;
        UnscrambleBuffer(buffer.data(), length);
        // One pass must change every tested length, even a single byte, before the second pass
        // restores it.
        EXPECT_NE(buffer, original) << length;
        UnscrambleBuffer(buffer.data(), length);
        EXPECT_EQ(buffer, original) << length;
    }
}

TEST(UnscrambleBuffer, lengthZeroTouchesNothing)
{
    BYTE guard = 0x5A;
    UnscrambleBuffer(&guard, 0);
    EXPECT_EQ(guard, 0x5A);
}

} // namespace
