// Passes of the real ExpansionThread into the real multi-line view.
#include "tests/workers/workers_fixture.h"

namespace workers_test {
namespace {

// One case: the table, the abbreviation chosen, and the exact view text expected, each expansion
// followed by ".\n".
struct ExpansionCase {
    const char* name;
    Entries entries;
    std::string choice;
    std::string expected;
};

// Case variants ABC and Abc, a longer ABCD and shorter AB, three K expansions out of byte order,
// an empty expansion under E, and a non-ASCII byte under EW.
const Entries MixedTable = {
    {"ABC", "Alpha Beta Gamma"},
    {"Abc", "klein geschrieben"},
    {"ABCD", "laenger"},
    {"AB", "kuerzer"},
    {"K", "zeta"},
    {"K", "Alpha"},
    {"K", "beta"},
    {"E", ""},
    {"E", "nicht leer"},
    {"EW", "Eintr\x84ge"},
};

// 100 characters against the 79 the window keeps of a longer item.
const std::string LongAbbreviation(100, 'L');
const std::string Cut79(79, 'L');

void PrintTo(const ExpansionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExpansionTest : public WorkersTest, public ::testing::WithParamInterface<ExpansionCase> {};

TEST_P(ExpansionTest, viewShowsTheChoicesExpansionsInTableOrder)
{
    const ExpansionCase& c = GetParam();
    setTable(c.entries);
    // Whatever the view held before is replaced, also by an empty text.
    setViewText("vorher\nzwei Zeilen");
    startExpansionThread();

    choose(c.choice);
    // The view is read only after the thread has gone idle.
    ASSERT_TRUE(waitForExpansionIdle());

    EXPECT_EQ(viewText(), c.expected);
}

// Worked case SeveralInByteOrder: K's entries zeta, Alpha and beta show as Alpha, beta, zeta,
// since the byte 'A' sorts below the lower-case letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpansionTest,
    ::testing::Values(
        ExpansionCase{"NoMatchLeavesTheViewEmpty", MixedTable, "XYZ", ""},
        ExpansionCase{"EmptyChoiceLeavesTheViewEmpty", MixedTable, "", ""},
        ExpansionCase{"EmptyTable", {}, "ABC", ""},
        // Neither the lower-case variant nor the longer or shorter one belongs.
        ExpansionCase{"ExactCaseSensitiveMatch", MixedTable, "ABC", "Alpha Beta Gamma.\n"},
        ExpansionCase{"OtherCaseIsAnotherAbbreviation", MixedTable, "Abc", "klein geschrieben.\n"},
        ExpansionCase{"SeveralInByteOrder", MixedTable, "K", "Alpha.\nbeta.\nzeta.\n"},
        ExpansionCase{"EmptyExpansionIsALoneFullStop", MixedTable, "E", ".\nnicht leer.\n"},
        ExpansionCase{"Cp437TextUnchanged", MixedTable, "EW", "Eintr\x84ge.\n"},
        // The window keeps 79 characters of a longer item, and that cut text
        // is what the thread looks up.
        ExpansionCase{"AbbreviationLongerThan79IsLookedUpCut",
                      {{LongAbbreviation, "lang"}, {Cut79, "gekuerzt"}},
                      LongAbbreviation,
                      "gekuerzt.\n"},
        ExpansionCase{
            "AbbreviationLongerThan79FindsNothingAlone", {{LongAbbreviation, "lang"}}, LongAbbreviation, ""}),
    [](const ::testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.name); });

// Texts at the bound: 32,767 characters at most, the separator cut like any
// other text.
struct BoundCase {
    const char* name;
    std::vector<std::size_t> lengths; // expansion i is made of the letter 'a' + i
    std::string expected;
};

// n copies of c, one expansion of the bound cases.
std::string run(char c, std::size_t n)
{
    return std::string(n, c);
}

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExpansionBoundTest : public WorkersTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(ExpansionBoundTest, textIsCutAtExactly32767Characters)
{
    const BoundCase& c = GetParam();
    Entries entries;
    for (std::size_t i = 0; i < c.lengths.size(); ++i)
        entries.push_back({"LANG", run(static_cast<char>('a' + i), c.lengths[i])});
    // LANGE shares the prefix LANG and must never appear, so only exact matches are cut against
    // the bound.
    entries.push_back({"LANGE", "nicht dabei"});
    setTable(entries);
    startExpansionThread();

    choose("LANG");
    ASSERT_TRUE(waitForExpansionIdle());

    const std::string text = viewText();
    // Lengths compared first, and the texts without printing them, so a failure does not dump
    // 32,767 characters.
    EXPECT_EQ(text.size(), c.expected.size());
    EXPECT_TRUE(text == c.expected) << "the text differs from the expected one of " << c.expected.size()
                                    << " characters";
}

// Worked bounds: 32765 + ".\n" = 32767 fits; 32766 leaves room for "." only; 20000 + 2 leaves
// 12765 of the second; 20000 + 2 + 12764 + 1 = 32767 leaves out only the line feed; 32765 + 2
// leaves nothing for later entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpansionBoundTest,
    ::testing::Values(
        BoundCase{"FitsWithSeparator", {32765}, run('a', 32765) + ".\n"},
        BoundCase{"RoomForTheFullStopOnly", {32766}, run('a', 32766) + "."},
        BoundCase{"NoRoomForTheSeparator", {32767}, run('a', 32767)},
        BoundCase{"LongerThanTheBound", {40000}, run('a', 32767)},
        BoundCase{"CutInsideTheSecond", {20000, 20000}, run('a', 20000) + ".\n" + run('b', 12765)},
        BoundCase{
            "SecondLeftWithoutItsLineFeed", {20000, 12764}, run('a', 20000) + ".\n" + run('b', 12764) + "."},
        BoundCase{"FullBeforeTheLastEntries", {32765, 5, 7}, run('a', 32765) + ".\n"},
        BoundCase{"OneBelowTheBound", {32764}, run('a', 32764) + ".\n"}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

class ExpansionViewTest : public WorkersTest {};

// A change of letter runs a filler only: the view keeps its text and every new send goes to the
// list.
TEST_F(ExpansionViewTest, changeOfLetterLeavesTheViewAsItWas)
{
    setTable({{"ABC", "Alpha Beta Gamma"}, {"BCD", "Beta"}});
    startExpansionThread();
    choose("ABC");
    ASSERT_TRUE(waitForExpansionIdle());
    // Sends up to here belong to the expansion pass; only later ones are checked.
    const int sendsBefore = probe::sendCount();

    changeLetter('B');
    ASSERT_TRUE(waitForFillers());
    ASSERT_TRUE(waitForExpansionIdle());

    EXPECT_EQ(viewText(), "Alpha Beta Gamma.\n");
    const std::vector<probe::WorkerSend> sent = probe::sends();
    ASSERT_GT(sent.size(), static_cast<std::size_t>(sendsBefore)) << "the fill sent nothing";
    for (std::size_t i = static_cast<std::size_t>(sendsBefore); i < sent.size(); ++i)
        EXPECT_TRUE(sent[i].msg >= LM_QUERYITEMCOUNT && sent[i].msg <= LM_DELETEALL)
            << "message " << sent[i].msg << " went elsewhere than to the list";
}

// A pass sends exactly four messages to the view, in this order, and replaces the old text.
TEST_F(ExpansionViewTest, eachPassSendsTheFourViewMessages)
{
    setTable({{"ABC", "Alpha"}});
    setViewText("alt");
    startExpansionThread();
    choose("ABC");
    ASSERT_TRUE(waitForExpansionIdle());

    std::vector<ULONG> messages;
    for (const probe::WorkerSend& s : probe::sends())
        messages.push_back(s.msg);
    EXPECT_EQ(messages,
              (std::vector<ULONG>{MLM_QUERYTEXTLENGTH, MLM_DELETE, MLM_SETIMPORTEXPORT, MLM_IMPORT}));
    EXPECT_EQ(viewText(), "Alpha.\n");
}

} // namespace
} // namespace workers_test
