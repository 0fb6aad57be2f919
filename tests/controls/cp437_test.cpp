// Code page 437 on its way to the screen and back, and the letter-case
// folding of list searches.
#include "platform/pm/control_text.h"
#include "platform/pm/window_table.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437Text, showsGermanLettersAndTheSectionSign)
{
    // ä, ß, §, Ü, and the glyphs of two control bytes.
    EXPECT_EQ(pm::fromCp437("\x84\xE1\x15\x9A"), QStringLiteral(u"äß§Ü"));
    EXPECT_EQ(pm::fromCp437("\x01\x7F"), QStringLiteral(u"☺⌂"));
}

TEST(Cp437Text, typedTextComesBackAsCodePage437)
{
    struct Case {
        QString typed;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral(u"ä"), QByteArray("\x84")},
        {QStringLiteral(u"Straße §3"), QByteArray("Stra\xE1"
                                                  "e \x15"
                                                  "3")},
        {QStringLiteral(u"€"), QByteArray("?")},
        // One character outside the BMP is one '?', not two.
        {QStringLiteral(u"a😀b"), QByteArray("a?b")},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pm::toCp437(c.typed), c.bytes) << c.typed.toStdString();
}

TEST(Cp437Text, everyByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QByteArray back = pm::toCp437(pm::fromCp437(all));
    EXPECT_EQ(std::string(back.constData(), static_cast<std::size_t>(back.size())), all);
}

TEST(Cp437Text, linesKeepTheirLineFeeds)
{
    EXPECT_EQ(pm::fromCp437Lines("a\x84.\n\nb\n"), QStringLiteral(u"aä.\n\nb\n"));
    EXPECT_EQ(pm::toCp437Lines(QStringLiteral(u"aä.\n\nb\n")), QByteArray("a\x84.\n\nb\n"));
    // Outside multi-line text 0x0A is a glyph like every other byte.
    EXPECT_EQ(pm::fromCp437("\n"), QStringLiteral(u"◙"));
}

TEST(Cp437Fold, foldsAsciiAndTheGermanAndOtherAccentedPairs)
{
    EXPECT_EQ(pm::foldCp437("abcXYZ09"), "ABCXYZ09");
    // ä Ä ö Ö ü Ü é É å Å æ Æ ç Ç ñ Ñ
    EXPECT_EQ(pm::foldCp437("\x84\x8E\x94\x99\x81\x9A\x82\x90\x86\x8F\x91\x92\x87\x80\xA4\xA5"),
              "\x8E\x8E\x99\x99\x9A\x9A\x90\x90\x8F\x8F\x92\x92\x80\x80\xA5\xA5");
    // ß has no capital in the code page; box drawing and the like stay.
    EXPECT_EQ(pm::foldCp437("\xE1\xC4\x15"), "\xE1\xC4\x15");
}

TEST(CopyToBuffer, cutsToTheBufferAndAlwaysTerminates)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(pm::copyToBuffer("abcdef", buffer, 4), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(pm::copyToBuffer("abcdef", buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(pm::copyToBuffer("abc", buffer, 0), 0);
    EXPECT_EQ(pm::copyToBuffer("abc", nullptr, 4), 0);
}

} // namespace
