// The steps after the read: unscramble, mark the last byte, build. Each case
// lies in a block of exactly the content's size, so that AddressSanitizer
// reports any read or write outside it.
#include "db/database.h"
#include "tests/db/content_builder.h"

#include <gtest/gtest.h>

namespace {

// One stored image: its plain bytes, the records expected in table order, and how the scan must
// end.
struct DecodeCase {
    const char* name;
    std::string plain;
    std::vector<Record> expected;
    ContentEnd end;
};

class DecodeImage : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeImage, loadsOnlyCompleteRecordsInsideTheContent)
{
    const DecodeCase& c = GetParam();
    // The test makes the stored form by running UnscrambleBuffer over the plain bytes. It relies
    // on a second pass restoring them, which the image check below confirms.
    std::string scrambled = c.plain;
    UnscrambleBuffer(reinterpret_cast<BYTE*>(scrambled.data()), static_cast<ULONG>(scrambled.size()));
    ExactBlock block = ExactCopy(scrambled);
    const auto size = static_cast<ULONG>(scrambled.size());
    auto table = std::make_unique<EntryTable>();
    // The table is on the heap and the flags start at zero, so each case begins empty.
    LONG flags[LetterCount] = {};

    const ContentScan scan = DecodeDatabaseImage(block.get(), size, table.get(), flags);

    EXPECT_EQ(TableRecords(*table), c.expected);
    EXPECT_EQ(scan.End, c.end);
    // The scan never counts more bytes than the block holds.
    EXPECT_LE(scan.BytesRead, size);
    // A zero-size block has no last byte to check.
    if (size == 0)
        return;
    const BYTE* image = block.get();
    // Decoding overwrites the last byte with ContentLastByte, whatever it held.
    EXPECT_EQ(image[size - 1], ContentLastByte);
    // Every byte before the last is unscrambled in place, back to the plain content.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), size - 1), c.plain.substr(0, size - 1));
    // Every text ends before the last byte.
    for (LONG i = 0; i < table->Count; ++i) {
        // Each text must point into the block, and its NUL must lie before the overwritten last
        // byte. So texts are read from the image, and none relies on the marked byte to end it.
        for (const char* text : {table->Entries[i].Abbreviation, table->Entries[i].Expansion}) {
            const auto* start = reinterpret_cast<const BYTE*>(text);
            ASSERT_GE(start, image);
            ASSERT_LT(start + std::strlen(text), image + size - 1);
        }
    }
}

// "emptyDatabase" is an end marker followed by one spare byte. In "endMarkerInTheLastByte" the
// record loads but the marker is overwritten, so the content counts as Unterminated. When an
// expansion's NUL falls in the last byte, that record is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeImage,
    testing::Values(DecodeCase{"emptyDatabase", std::string("\0\x55", 2), {}, ContentEnd::EndMarker},
                    DecodeCase{"wellFormed",
                               PlainContent({{"B", "b"}, {"A", "a"}}),
                               {{"A", "a"}, {"B", "b"}},
                               ContentEnd::EndMarker},
                    DecodeCase{"lastByteOverwrittenWhateverItHeld",
                               PlainContent({{"A", "a"}}, true, std::string(1, '\0')),
                               {{"A", "a"}},
                               ContentEnd::EndMarker},
                    DecodeCase{"recordsCompactRecordBeforeOneSpareByte",
                               PlainContent({{"ABC", ""}}),
                               {{"ABC", ""}},
                               ContentEnd::EndMarker},
                    // Contents the original loader would have run past.
                    DecodeCase{"zeroBytes", "", {}, ContentEnd::Unterminated},
                    DecodeCase{"oneByte", std::string(1, '\0'), {}, ContentEnd::Unterminated},
                    DecodeCase{"oneLetter", "A", {}, ContentEnd::Unterminated},
                    DecodeCase{"endMarkerInTheLastByte",
                               PlainContent({{"A", "a"}}, true, ""),
                               {{"A", "a"}},
                               ContentEnd::Unterminated},
                    DecodeCase{"expansionEndsInTheLastByte",
                               PlainContent({{"A", "a"}}, false, ""),
                               {},
                               ContentEnd::Unterminated},
                    DecodeCase{"secondRecordRunsIntoTheLastByte",
                               PlainContent({{"A", "a"}}, false, std::string("B\0yy", 4)),
                               {{"A", "a"}},
                               ContentEnd::Unterminated},
                    DecodeCase{"abbreviationWithoutNul",
                               PlainContent({{"A", "a"}}, false, "BBBB"),
                               {{"A", "a"}},
                               ContentEnd::Unterminated},
                    DecodeCase{"noNulAtAll", std::string(300, 'K'), {}, ContentEnd::Unterminated}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

} // namespace
