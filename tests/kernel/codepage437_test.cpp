/*
 * Checks the code page 437 conversions in layers: the single-byte mapping to Unicode, checked
 * against iconv for the upper half and against fixed PC glyphs below it; the way back from each
 * glyph; the whole-string UTF-8 converters; and the single-character UTF-8 decoder. Refusals must
 * also report the byte offset where the input first fails.
 */
#include "platform/kernel/codepage437.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <string>

namespace {

// The upper half against the C library's own converter, which agrees with
// the PC's glyphs there (it differs only below 0x20 and at 0x7F).
TEST(Codepage437, upperHalfMatchesTheSystemConverter)
{
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv has no CP437";
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* inPtr = &in;
        auto* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << b;
        // iconv wrote one UTF-32LE unit, so the four bytes are joined low byte first; for 0x84 it
        // writes E4 00 00 00, which gives 0xE4.
        const char32_t expected =
            out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
        EXPECT_EQ(Cp437ToUnicode(static_cast<unsigned char>(b)), expected) << "byte 0x" << std::hex << b;
    }
    iconv_close(cd);
}

TEST(Codepage437, lowBytesShowThePcGlyphs)
{
    const struct {
        unsigned char byte;
        char32_t glyph;
    } cases[] = {{0x00, 0x0000}, {0x01, 0x263A}, {0x0A, 0x25D9}, {0x0D, 0x266A}, {0x14, 0x00B6},
                 {0x15, 0x00A7}, {0x1F, 0x25BC}, {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E},
                 {0x7F, 0x2302}, {0x84, 0x00E4}, {0x81, 0x00FC}, {0xE1, 0x00DF}};
    for (const auto& c : cases)
        EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Codepage437, everyByteRoundTripsThroughItsGlyph)
{
    for (int b = 0; b <= 0xFF; ++b) {
        unsigned char back = 0;
        // Each of the 256 glyphs, control pictures included, must map back to exactly one byte, so
        // the table has no two bytes sharing a glyph.
        ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(b)), &back)) << b;
        EXPECT_EQ(back, b);
    }
    std::string all;
    // The string form starts at 1; the single-byte loop above already covers byte 0.
    for (int b = 1; b <= 0xFF; ++b)
        all += static_cast<char>(b);
    std::string back;
    // ASSERT stops the test here, so a failed conversion is not also reported as a mismatch
    // against an unfilled string.
    ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(all), &back));
    EXPECT_EQ(back, all);
}

TEST(Codepage437, germanTextConverts)
{
    std::string bytes;
    ASSERT_TRUE(Utf8ToCp437("Straße § Größe Ärger", &bytes));
    // The literal is split so that the hex escapes end where the plain letters begin, since a hex
    // escape would otherwise go on into a following hex digit such as 'e'.
    EXPECT_EQ(bytes, "Stra\xE1"
                     "e \x15 Gr\x94\xE1"
                     "e \x8Erger");
    EXPECT_EQ(Cp437ToUtf8(bytes), "Straße § Größe Ärger");
}

TEST(Codepage437, refusesWhatHasNoFormAndNamesWhere)
{
    const struct {
        const char* name;
        std::string utf8;
        std::size_t offset;
    } cases[] = {
        {"euro sign", "ab\xE2\x82\xAC", 2},        {"control character tab", "x\ty", 1},
        {"control character delete", "x\x7F", 1},  {"emoji outside the BMP", "\xF0\x9F\x98\x80", 0},
        {"lone continuation byte", "A\x80", 1},    {"overlong slash", "A\xC0\xAF", 1},
        {"surrogate", "\xED\xA0\x80", 0},          {"truncated sequence", "\xC3", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
    };
    for (const auto& c : cases) {
        std::string out;
        // The offset starts at 99, a value no case expects, so each case proves the failing call
        // wrote it.
        std::size_t offset = 99;
        EXPECT_FALSE(Utf8ToCp437(c.utf8, &out, &offset)) << c.name;
        EXPECT_EQ(offset, c.offset) << c.name;
    }
}

TEST(Codepage437, decodesOneUtf8CharacterAtATime)
{
    char32_t c = 0;
    // Decoding starts at index 1, and the return value counts the bytes consumed: two for ä.
    EXPECT_EQ(DecodeUtf8Character("a\xC3\xA4", 1, &c), 2u);
    EXPECT_EQ(c, U'ä');
    EXPECT_EQ(DecodeUtf8Character("\xE2\x82\xAC", 0, &c), 3u);
    EXPECT_EQ(c, U'€');
    // A sequence cut short returns a length of 0, and that is how failure is told apart from a
    // decoded character.
    EXPECT_EQ(DecodeUtf8Character("\xE2\x82", 0, &c), 0u);
}

} // namespace
