// The FATTRS record against real fonts: what the view reports must come back
// unchanged through MLM_SETFONT, since the program stores it and sets it at
// the next start.
#include "harness.h"

#include "platform/pm/control_mle.h"
#include "platform/pm/fattrs.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cstring>

namespace {

// Builds a one-line label for failure messages. strnlen is bounded by FACESIZE, so a face name
// without its NUL, as in the damaged-record test, is read no further than its array.
std::string describe(const FATTRS& a)
{
    return std::string(a.szFacename, strnlen(a.szFacename, FACESIZE)) +
           " h=" + std::to_string(a.lMaxBaselineExt) + " w=" + std::to_string(a.lAveCharWidth) +
           " sel=" + std::to_string(a.fsSelection);
}

// Every test here works on a read-only, word-wrapping view under ID_VIEW, added in SetUp.
class FattrsTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        hwnd = h->add(WC_MLE, ID_VIEW, MLS_READONLY | MLS_WORDWRAP, "", QRect(0, 0, 200, 200));
    }
    // Sets the record on the view, then queries it into a record pre-filled with 0xAB. Any byte
    // the query leaves unwritten keeps 0xAB, and memcmp fails unless the sent record holds that
    // same byte.
    FATTRS roundTrip(const FATTRS& record)
    {
        h->send(hwnd, MLM_SETFONT, MPFROMP(&record));
        FATTRS back;
        std::memset(&back, 0xAB, sizeof back);
        h->send(hwnd, MLM_QUERYFONT, MPFROMP(&back));
        return back;
    }
    HWND hwnd = NULLHANDLE;
};

TEST_F(FattrsTest, recordsOfInstalledFontsComeBackEqual)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    // Four flag sets: none, one flag, two flags, and three flags together, so each flag is seen
    // alone and in company.
    const USHORT selections[] = {0, FATTR_SEL_BOLD, FATTR_SEL_ITALIC | FATTR_SEL_UNDERSCORE,
                                 FATTR_SEL_STRIKEOUT | FATTR_SEL_BOLD | FATTR_SEL_ITALIC};
    int checked = 0;
    // Only the first six families, each at four point sizes with four selections: at most 96
    // records.
    for (const QString& family : families.mid(0, 6)) {
        for (const int pointSize : {7, 10, 13, 24}) {
            for (const USHORT selection : selections) {
                // A font as the font dialog hands it over: sized in points.
                QFont font(family, pointSize);
                font.setBold(selection & FATTR_SEL_BOLD);
                font.setItalic(selection & FATTR_SEL_ITALIC);
                font.setUnderline(selection & FATTR_SEL_UNDERSCORE);
                font.setStrikeOut(selection & FATTR_SEL_STRIKEOUT);
                // The four style setters must map one to one onto the fsSelection bits, which the
                // next line checks.
                const FATTRS record = pm::fattrsFromFont(pm::pixelSizedFont(font));
                EXPECT_EQ(record.fsSelection, selection);
                const FATTRS back = roundTrip(record);
                // memcmp covers the whole record, so face name, height, width and every other byte
                // must survive the trip.
                EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0)
                    << describe(record) << " came back as " << describe(back);
                // And again: what the view reports is a fixed point.
                const FATTRS again = roundTrip(back);
                EXPECT_EQ(std::memcmp(&again, &back, sizeof back), 0) << describe(back);
                ++checked;
            }
        }
    }
    // Fails the test if no combination ran at all.
    EXPECT_GT(checked, 0);
}

TEST_F(FattrsTest, theDefaultFontIsReportedAsItIsShown)
{
    // What the view reports for its default font must have the record length of FATTRS, code page
    // 437, and zero match, registry, type and use fields.
    FATTRS first{};
    h->send(hwnd, MLM_QUERYFONT, MPFROMP(&first));
    EXPECT_EQ(first.usRecordLength, sizeof(FATTRS));
    EXPECT_EQ(first.usCodePage, 437);
    EXPECT_EQ(first.lMatch, 0);
    EXPECT_EQ(first.idRegistry, 0);
    EXPECT_EQ(first.fsType, 0);
    EXPECT_EQ(first.fsFontUse, 0);
    EXPECT_GT(first.lMaxBaselineExt, 0);
    EXPECT_GT(first.lAveCharWidth, 0);
    const FATTRS back = roundTrip(first);
    EXPECT_EQ(std::memcmp(&back, &first, sizeof first), 0) << describe(first) << " / " << describe(back);
}

TEST_F(FattrsTest, aLongOrForeignFaceNameIsCutAndConverted)
{
    QFont font;
    font.setFamily(QStringLiteral(u"Überlange Schriftfamilie mit sehr vielen Zeichen"));
    font.setPixelSize(12);
    const FATTRS record = pm::fattrsFromFont(font);
    // The name is cut to FACESIZE - 1 bytes, which leaves the last byte for the NUL.
    EXPECT_EQ(strnlen(record.szFacename, FACESIZE), static_cast<std::size_t>(FACESIZE - 1));
    EXPECT_EQ(static_cast<unsigned char>(record.szFacename[0]), 0x9A); // Ü in code page 437
    EXPECT_EQ(record.szFacename[FACESIZE - 1], '\0');

    font.setFamily(QStringLiteral(u"Schrift€"));
    // € has no place in code page 437 and becomes '?'.
    EXPECT_STREQ(pm::fattrsFromFont(font).szFacename, "Schrift?");
}

TEST_F(FattrsTest, aDamagedRecordCannotUpsetTheView)
{
    FATTRS good{};
    h->send(hwnd, MLM_QUERYFONT, MPFROMP(&good));
    auto* view = h->widget<pm::MultiLineEdit>(hwnd);
    const int pixelSize = view->font().pixelSize();

    FATTRS bad;
    // Every byte is 'X', so the face name fills all FACESIZE bytes, and the view takes exactly
    // that many as its family.
    std::memset(&bad, 'X', sizeof bad); // face name without its NUL
    // Both this huge height and the negative one below leave the pixel size as it was, while the
    // italic bit is still applied.
    bad.lMaxBaselineExt = 2000000000;
    bad.fsSelection = FATTR_SEL_ITALIC;
    h->send(hwnd, MLM_SETFONT, MPFROMP(&bad));
    EXPECT_EQ(view->font().family(), QString(FACESIZE, QLatin1Char('X')));
    EXPECT_EQ(view->font().pixelSize(), pixelSize);
    EXPECT_TRUE(view->font().italic());

    bad.lMaxBaselineExt = -5;
    h->send(hwnd, MLM_SETFONT, MPFROMP(&bad));
    EXPECT_EQ(view->font().pixelSize(), pixelSize);
}

} // namespace
