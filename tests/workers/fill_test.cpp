// One fill of the abbreviation list by the real ListFillerThread against the
// real combobox.
#include "tests/workers/workers_fixture.h"

#include "platform/doscalls.h"
#include "platform/pm/msg_queue.h"

namespace workers_test {
namespace {

using probe::WorkerSend;
using Items = std::vector<std::string>;

struct FillCase {
    const char* name;
    Entries entries;
    char letter;
    Items expected;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class FillTest : public WorkersTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, listsEachAbbreviationOfTheLetterOnceInTableOrder)
{
    const FillCase& c = GetParam();
    setTable(c.entries);
    // Left over from an earlier fill: every fill starts by emptying the list.
    WinSendMsg(AppState.AbbrevListWindow, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("Alt"));

    changeLetter(c.letter);
    ASSERT_TRUE(waitForFillers());

    EXPECT_EQ(listItems(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillTest,
    ::testing::Values(FillCase{"EmptyTable", {}, 'A', {}},
                      FillCase{"LetterWithoutAbbreviations",
                               {{"BGB", "Buergerliches Gesetzbuch"}, {"ZPO", "Zivilprozessordnung"}},
                               'A',
                               {}},
                      FillCase{"SeveralExpansionsMakeOneItem",
                               {{"ABC", "drei"}, {"ABC", "eins"}, {"ABC", "zwei"}, {"ABD", "vier"}},
                               'A',
                               {"ABC", "ABD"}},
                      // Sorted: ABC < ABc < AbC; the first of the three in table order wins.
                      FillCase{"CaseVariantsFirstInTableOrderWins",
                               {{"AbC", "1"}, {"ABc", "2"}, {"ABC", "3"}, {"Abd", "4"}},
                               'A',
                               {"ABC", "Abd"}},
                      // Folded pairs of code page 437 count as the same letter: 0x84 (ae
                      // umlaut) sorts before 0x8E (its capital), so the small one is kept.
                      FillCase{
                          "Cp437CaseVariantsFold", {{"A\x8E", "gross"}, {"A\x84", "klein"}}, 'A', {"A\x84"}},
                      FillCase{"OnlyTheExactFirstByteCounts",
                               {{"abc", "klein"},
                                {"Abc", "gross"},
                                {"\x8E"
                                 "bc",
                                 "Umlaut"},
                                {" A", "Blank"},
                                {"0A", "Ziffer"}},
                               'A',
                               {"Abc"}},
                      FillCase{"Digits",
                               {{"3D", "drei D"}, {"3d", "drei d"}, {"30", "dreissig"}, {"D3", "D drei"}},
                               '3',
                               {"30", "3D"}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

class FillSequenceTest : public WorkersTest {};

TEST_F(FillSequenceTest, sendsDeleteAllThenOneSearchPerMatchingEntryAndInsertsOnlyNewTexts)
{
    setTable({{"ABC", "eins"}, {"ABC", "zwei"}, {"Abc", "drei"}, {"B", "vier"}, {"ABD", "fuenf"}});
    changeLetter('A');
    ASSERT_TRUE(waitForFillers());

    const std::vector<WorkerSend> expected = {
        {1, LM_DELETEALL, ""},       {1, LM_SEARCHSTRING, "ABC"}, {1, LM_INSERTITEM, "ABC"},
        {1, LM_SEARCHSTRING, "ABC"}, {1, LM_SEARCHSTRING, "ABD"}, {1, LM_INSERTITEM, "ABD"},
        {1, LM_SEARCHSTRING, "Abc"},
    };
    std::vector<WorkerSend> sent = probe::sends();
    for (WorkerSend& s : sent)
        s.worker = 1; // the numbering runs on across tests in one process
    EXPECT_EQ(sent, expected);
}

// Every fill runs on a thread of its own with a queue of its own; the queues
// go back to the pool, so 2,000 fills started and ended need no more queues
// than the first one did.
TEST_F(FillSequenceTest, twoThousandFillsReuseTheirQueues)
{
    setTable({{"ABC", "eins"}, {"B", "zwei"}});
    changeLetter('A');
    ASSERT_TRUE(waitForFillers());
    const std::size_t made = pm::queuePoolCount().made;
    for (int i = 0; i < 2000; ++i) {
        changeLetter(i % 2 == 0 ? 'B' : 'A');
        ASSERT_TRUE(waitForFillers());
    }
    EXPECT_EQ(pm::queuePoolCount().made, made);
    EXPECT_EQ(listItems(), Items{"ABC"});
}

TEST_F(FillSequenceTest, fillerThatGetsTheLockAtOncePostsNoStopRequest)
{
    setTable({{"ABC", "eins"}, {"ABD", "zwei"}});
    changeLetter('A');
    ASSERT_TRUE(waitForFillers());

    EXPECT_EQ(probe::workerPosts(AppState.FillCancelEvent), 0);
    EXPECT_EQ(listItems(), (Items{"ABC", "ABD"}));
}

TEST_F(FillSequenceTest, fillerThatFindsTheLockHeldPostsOnceWaitsAndThenFillsInFull)
{
    setTable({{"ABC", "eins"}, {"ABD", "zwei"}});
    // The lock is held elsewhere for longer than the first 10 ms try.
    ASSERT_EQ(DosRequestMutexSem(AppState.FillerLock, SEM_IMMEDIATE_RETURN), NO_ERROR);
    changeLetter('A');
    ASSERT_TRUE(pumpUntil([] { return probe::workerPosts(AppState.FillCancelEvent) == 1; }));
    pumpOnce();
    EXPECT_EQ(probe::sendCount(), 0) << "the filler went on without the lock";
    ASSERT_EQ(DosReleaseMutexSem(AppState.FillerLock), NO_ERROR);
    ASSERT_TRUE(waitForFillers());

    // Its own stop request was cleared before it began.
    EXPECT_EQ(probe::workerPosts(AppState.FillCancelEvent), 1);
    EXPECT_EQ(listItems(), (Items{"ABC", "ABD"}));
    ULONG postCount = 99;
    DosQueryEventSem(AppState.FillCancelEvent, &postCount);
    EXPECT_EQ(postCount, 0u);
}

TEST_F(FillSequenceTest, staleStopRequestsDoNotStopTheNextFill)
{
    setTable({{"ABC", "eins"}, {"ABD", "zwei"}, {"ABE", "drei"}});
    for (int i = 0; i < 3; ++i)
        DosPostEventSem(AppState.FillCancelEvent);
    changeLetter('A');
    ASSERT_TRUE(waitForFillers());

    EXPECT_EQ(listItems(), (Items{"ABC", "ABD", "ABE"}));
}

// Shutdown closes the semaphores without stopping the fillers.
TEST_F(FillSequenceTest, fillerQueuedOnTheLockWhenItIsClosedEndsWithoutTouchingTheList)
{
    setTable({{"ABC", "eins"}});
    WinSendMsg(AppState.AbbrevListWindow, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("bleibt"));
    ASSERT_EQ(DosRequestMutexSem(AppState.FillerLock, SEM_IMMEDIATE_RETURN), NO_ERROR);
    changeLetter('A');
    ASSERT_TRUE(pumpUntil([] { return probe::workerPosts(AppState.FillCancelEvent) == 1; }));

    DosCloseMutexSem(AppState.FillerLock);
    ASSERT_TRUE(waitForFillers());

    EXPECT_EQ(probe::sendCount(), 0);
    EXPECT_EQ(listItems(), (Items{"bleibt"}));
}

TEST_F(FillSequenceTest, fillWhoseStopEventIsClosedStopsAtItsNextEntry)
{
    setTable({{"AA", "1"}, {"AB", "2"}, {"AC", "3"}});
    probe::Gate gate;
    probe::setSendHook([&](const WorkerSend& s) {
        if (s.msg == LM_SEARCHSTRING && s.text == "AA")
            gate.arriveAndWait();
    });
    changeLetter('A');
    ASSERT_TRUE(pumpUntil([&] { return gate.reached(); }));
    DosCloseEventSem(AppState.FillCancelEvent);
    gate.release();
    ASSERT_TRUE(waitForFillers());

    EXPECT_EQ(listItems(), (Items{"AA"}));
}

} // namespace
} // namespace workers_test
