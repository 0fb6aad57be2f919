/*
 * Tests the step that parses plain content into an EntryTable. BuildEntryTable loads records,
 * sorts them with CompareEntries (abbreviation first, then expansion, by unsigned bytes) and sets
 * a flag for each first character found in LetterAlphabet. ScanEntries keeps the file's order. At
 * most MaxEntries records load, and a record past that limit ends the scan with TableFull. Every
 * block is the content's exact size, so a read past the end shows up under AddressSanitizer.
 */
#include "db/database.h"
#include "tests/db/content_builder.h"

#include <gtest/gtest.h>

namespace {

// fileRecords is the order written; tableOrder is the order expected after sorting; letters lists
// the flagged alphabet characters in alphabet order.
struct TableCase {
    const char* name;
    std::vector<Record> fileRecords;
    std::vector<Record> tableOrder;
    const char* letters;
};

class EntryTableBuilding : public testing::TestWithParam<TableCase> {};

TEST_P(EntryTableBuilding, sortsAndFlagsAsStored)
{
    const TableCase& c = GetParam();
    const std::string content = PlainContent(c.fileRecords);
    ExactBlock block = ExactCopy(content);
    auto table = std::make_unique<EntryTable>();
    LONG flags[LetterCount];
    // Filling the flags with 7 shows that every flag is overwritten, with 0 or 1, not just the
    // ones set.
    std::fill(std::begin(flags), std::end(flags), 7);
    const ContentScan scan =
        BuildEntryTable(block.get(), static_cast<ULONG>(content.size()), table.get(), flags);
    EXPECT_EQ(scan.End, ContentEnd::EndMarker);
    // The last byte, the spare, is never counted as read.
    EXPECT_EQ(scan.BytesRead, content.size() - 1) << "the spare byte is never read";
    EXPECT_EQ(TableRecords(*table), c.tableOrder);
    EXPECT_EQ(FlaggedLetters(flags), c.letters);
    for (LONG flag : flags)
        EXPECT_TRUE(flag == 0 || flag == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryTableBuilding,
    testing::Values(
        TableCase{"firstByteNul", {}, {}, ""},
        TableCase{"sortedByAbbreviationThenExpansion",
                  {{"B", "two"}, {"A", "x"}, {"B", "one"}},
                  {{"A", "x"}, {"B", "one"}, {"B", "two"}},
                  "AB"},
        TableCase{"identicalRecordsStayTwice", {{"A", "x"}, {"A", "x"}}, {{"A", "x"}, {"A", "x"}}, "A"},
        TableCase{"emptyExpansionIsARecord", {{"A", ""}, {"B", "b"}}, {{"A", ""}, {"B", "b"}}, "AB"},
        TableCase{"digitSevenAndLetterK", {{"K", "k"}, {"7UP", "s"}}, {{"7UP", "s"}, {"K", "k"}}, "7K"},
        TableCase{"uppercaseBeforeLowercase",
                  {{"Z", "1"}, {"a", "2"}, {"AB", "3"}},
                  {{"AB", "3"}, {"Z", "1"}, {"a", "2"}},
                  "AZ"},
        TableCase{"prefixBeforeLongerText",
                  {{"AC", ""}, {"ABC", ""}, {"AB", ""}},
                  {{"AB", ""}, {"ABC", ""}, {"AC", ""}},
                  "A"},
        // 0x8E (Ä) and 0x81 (ü) sort after z: bytes compare unsigned.
        TableCase{"bytesAboveAsciiSortLast",
                  {{"A\x8E", "1"},
                   {"Az", "2"},
                   {"M", "\x81"
                         "ber"},
                   {"M", "zu"}},
                  {{"Az", "2"},
                   {"A\x8E", "1"},
                   {"M", "zu"},
                   {"M", "\x81"
                         "ber"}},
                  "AM"},
        TableCase{"firstByteOutsideAlphabetKeptWithoutFlag",
                  {{"abc", "x"},
                   {"\x8E"
                    "lter",
                    "y"},
                   {"-", "z"},
                   {"Q", "q"}},
                  {{"-", "z"},
                   {"Q", "q"},
                   {"abc", "x"},
                   {"\x8E"
                    "lter",
                    "y"}},
                  "Q"}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(LetterFlags, positionsFollowTheAlphabet)
{
    const std::string content = PlainContent({{"7", ""}, {"K", ""}, {"0", ""}, {"Z", ""}});
    ExactBlock block = ExactCopy(content);
    auto table = std::make_unique<EntryTable>();
    LONG flags[LetterCount] = {};
    BuildEntryTable(block.get(), static_cast<ULONG>(content.size()), table.get(), flags);
    // Positions follow the alphabet: digits first, then letters. So "0" is 0, "7" is 7, "K" is 10
    // + 10 = 20 and "Z" is 35.
    for (int p = 0; p < LetterCount; ++p)
        EXPECT_EQ(flags[p], (p == 0 || p == 7 || p == 20 || p == 35) ? 1 : 0) << "position " << p;
}

// Abbreviations count down from letter+"1000". Byte order differs from file order ("A1000" sorts
// before "A999"), so a sorted table and a file-order table can be told apart.
std::vector<Record> numberedRecords(int count, char letter)
{
    std::vector<Record> records;
    for (int i = 0; i < count; ++i)
        records.emplace_back(std::string(1, letter) + std::to_string(1000 - i), std::to_string(i));
    return records;
}

TEST(RecordLimit, exactlyTwoHundredRecordsLoad)
{
    const std::string content = PlainContent(numberedRecords(MaxEntries, 'A'));
    ExactBlock block = ExactCopy(content);
    auto table = std::make_unique<EntryTable>();
    LONG flags[LetterCount] = {};
    const ContentScan scan =
        BuildEntryTable(block.get(), static_cast<ULONG>(content.size()), table.get(), flags);
    EXPECT_EQ(table->Count, MaxEntries);
    EXPECT_EQ(scan.End, ContentEnd::EndMarker);
}

TEST(RecordLimit, theTwoHundredFirstRecordIsNotLoaded)
{
    std::vector<Record> records = numberedRecords(MaxEntries, 'A');
    // The 201st record is the only one starting with "Z". Since it is not loaded, "Z" is not
    // flagged.
    records.emplace_back("Z", "only here");
    const std::string content = PlainContent(records);
    ExactBlock block = ExactCopy(content);
    auto table = std::make_unique<EntryTable>();
    LONG flags[LetterCount] = {};
    const ContentScan scan = ScanEntries(block.get(), static_cast<ULONG>(content.size()), table.get(), flags);
    EXPECT_EQ(scan.End, ContentEnd::TableFull);
    ASSERT_EQ(table->Count, MaxEntries);
    // ScanEntries keeps file order: the first 200 records, in the file's order.
    EXPECT_EQ(TableRecords(*table), numberedRecords(MaxEntries, 'A'));
    EXPECT_EQ(FlaggedLetters(flags), "A");
}

// The content ends one byte after the 200th record: reading more than that
// byte would leave the block, which AddressSanitizer reports.
TEST(RecordLimit, onlyTheFirstByteAfterTheTwoHundredthRecordIsRead)
{
    // No end marker and no spare. The one byte after the 200th record is the 'Z', and the scan
    // reads it as well, for a count equal to the whole size.
    std::string content = PlainContent(numberedRecords(MaxEntries, 'B'), false, "");
    content += 'Z';
    ExactBlock block = ExactCopy(content);
    auto table = std::make_unique<EntryTable>();
    LONG flags[LetterCount] = {};
    const ContentScan scan =
        BuildEntryTable(block.get(), static_cast<ULONG>(content.size()), table.get(), flags);
    EXPECT_EQ(table->Count, MaxEntries);
    EXPECT_EQ(scan.End, ContentEnd::TableFull);
    EXPECT_EQ(scan.BytesRead, content.size());
    // The byte read after the limit does not set the flag for 'Z'.
    EXPECT_EQ(FlaggedLetters(flags), "B");
}

TEST(CompareEntries, signFollowsUnsignedBytesAbbreviationFirst)
{
    const struct {
        AbbrevEntry first;
        AbbrevEntry second;
        int sign;
    } cases[] = {
        {{"A", "x"}, {"A", "x"}, 0},     {{"A", "x"}, {"A", "y"}, -1},   {{"B", "a"}, {"A", "z"}, 1},
        {{"AB", "z"}, {"ABC", "a"}, -1}, {{"A\x8E", ""}, {"Az", ""}, 1}, {{"A", ""}, {"A", "\x81"}, -1},
        {{"Z", "x"}, {"a", "x"}, -1},
    };
    for (const auto& c : cases) {
        const int result = CompareEntries(&c.first, &c.second);
        // Only the sign of the result is checked. 'Z' (0x5A) sorts before 'a' (0x61), and a prefix
        // sorts before a longer text.
        const int sign = (result > 0) - (result < 0);
        EXPECT_EQ(sign, c.sign) << c.first.Abbreviation << "/" << c.first.Expansion << " vs "
                                << c.second.Abbreviation << "/" << c.second.Expansion;
    }
}

} // namespace
