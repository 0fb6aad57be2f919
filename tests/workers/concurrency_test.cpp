// Interleavings of the workers with the window thread and with each other,
// each forced where it can be, and otherwise provoked many times over.
#include "tests/workers/workers_fixture.h"

#include "platform/doscalls.h"

#include <atomic>
#include <map>
#include <random>
#include <set>

namespace workers_test {
namespace {

using probe::WorkerSend;
using Items = std::vector<std::string>;

// Abbreviations for a few letters, several expansions each, some differing
// only in case; K has none.
Entries sampleTable()
{
    Entries entries;
    for (char letter : std::string("0ABCZ")) {
        for (int i = 0; i < 5; ++i) {
            const std::string abbreviation = std::string(1, letter) + static_cast<char>('A' + i);
            entries.push_back({abbreviation, "erste " + abbreviation});
            entries.push_back({abbreviation, "zweite " + abbreviation});
            if (i % 4 == 0)
                entries.push_back({std::string(1, letter) + static_cast<char>('a' + i), "klein"});
        }
    }
    return entries;
}

// The distinct abbreviations of a letter in table order, letter case ignored.
Items expectedItems(char letter)
{
    Entries entries = sampleTable();
    std::sort(entries.begin(), entries.end());
    Items items;
    std::set<std::string> folded;
    for (const auto& [abbreviation, expansion] : entries) {
        if (abbreviation[0] != letter)
            continue;
        std::string key = abbreviation;
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (folded.insert(key).second)
            items.push_back(abbreviation);
    }
    return items;
}

// Fills never interleave: each filler's sends form one unbroken run that
// begins with LM_DELETEALL.
void expectFillsDoNotInterleave(const std::vector<WorkerSend>& sends)
{
    std::set<int> finished;
    int current = 0;
    for (const WorkerSend& s : sends) {
        if (s.worker == current)
            continue;
        ASSERT_EQ(finished.count(s.worker), 0u) << "worker " << s.worker << " sent again after another fill";
        ASSERT_EQ(s.msg, LM_DELETEALL) << "worker " << s.worker << " began without emptying the list";
        if (current != 0)
            finished.insert(current);
        current = s.worker;
    }
}

class FillConcurrencyTest : public WorkersTest {};

TEST_F(FillConcurrencyTest, changeOfLetterStopsTheRunningFillAtItsNextEntry)
{
    // Interleaving: filler 1 is held just before its third search; meanwhile
    // the letter changes and filler 2 finds the lock taken and posts; then
    // filler 1 goes on and must stop at the next entry.
    setTable({{"AA", "1"}, {"AB", "2"}, {"AC", "3"}, {"AD", "4"}, {"AE", "5"}, {"BA", "6"}, {"BB", "7"}});
    probe::Gate gate;
    std::atomic<int> searches{0};
    probe::setSendHook([&](const WorkerSend& s) {
        if (s.msg == LM_SEARCHSTRING && ++searches == 3)
            gate.arriveAndWait();
    });

    changeLetter('A');
    ASSERT_TRUE(pumpUntil([&] { return gate.reached(); }));
    changeLetter('B');
    ASSERT_TRUE(pumpUntil([] { return probe::workerPosts(AppState.FillCancelEvent) == 1; }));
    gate.release();
    ASSERT_TRUE(waitForFillers());

    const std::vector<WorkerSend> sent = probe::sends();
    ASSERT_FALSE(sent.empty());
    const int first = sent.front().worker;
    std::vector<WorkerSend> expected = {
        {first, LM_DELETEALL, ""},      {first, LM_SEARCHSTRING, "AA"}, {first, LM_INSERTITEM, "AA"},
        {first, LM_SEARCHSTRING, "AB"}, {first, LM_INSERTITEM, "AB"},   {first, LM_SEARCHSTRING, "AC"},
        {first, LM_INSERTITEM, "AC"},
    };
    ASSERT_GT(sent.size(), expected.size());
    const int second = sent[expected.size()].worker;
    EXPECT_NE(second, first);
    for (auto e : std::vector<WorkerSend>{{second, LM_DELETEALL, ""},
                                          {second, LM_SEARCHSTRING, "BA"},
                                          {second, LM_INSERTITEM, "BA"},
                                          {second, LM_SEARCHSTRING, "BB"},
                                          {second, LM_INSERTITEM, "BB"}})
        expected.push_back(e);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(listItems(), (Items{"BA", "BB"}));
}

TEST_F(FillConcurrencyTest, manyQuickChangesEndWithExactlyTheLastLettersAbbreviations)
{
    // Interleaving: thousands of changes of letter, each starting a filler,
    // with the window thread serving the fillers' sends only now and then, so
    // that fillers pile up on the lock, stop each other at random entries
    // and read the letter at random moments.
    setTable(sampleTable());
    std::mt19937 random(20240611);
    const std::string letters = "0ABCKZ";
    std::uniform_int_distribution<std::size_t> pickLetter(0, letters.size() - 1);
    std::uniform_int_distribution<int> pumps(1, 4);
    constexpr int Changes = 2000;
    constexpr int MaxQueuedFillers = 64;
    char last = 'A';
    for (int i = 0; i < Changes; ++i) {
        last = letters[pickLetter(random)];
        changeLetter(last);
        for (int p = pumps(random); p > 0; --p)
            pumpOnce();
        // Every queued filler wakes at each release of the lock, so thousands
        // queued at once cost minutes; no user gets anywhere near this many.
        while (fillersStarted() - probe::endedThreads() > MaxQueuedFillers)
            pumpOnce();
    }
    ASSERT_TRUE(waitForFillers());

    EXPECT_EQ(listItems(), expectedItems(last)) << "last letter " << last;
    EXPECT_GT(probe::workerPosts(AppState.FillCancelEvent), 0)
        << "no filler ever found the lock taken: the interleavings were not exercised";
    expectFillsDoNotInterleave(probe::sends());
}

class ExpansionConcurrencyTest : public WorkersTest {};

TEST_F(ExpansionConcurrencyTest, choicesFasterThanPassesEndWithTheLastChoice)
{
    // Interleaving: hundreds of choices written and posted while passes run,
    // with the window thread serving the view's messages only now and then.
    setTable(sampleTable());
    startExpansionThread();
    const std::vector<std::string> choices = {"AA", "AB", "Aa", "BC", "ZD", "XX", "0E"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, choices.size() - 1);
    std::uniform_int_distribution<int> pumps(0, 2);
    std::string last;
    for (int i = 0; i < 500; ++i) {
        last = choices[pick(random)];
        choose(last);
        for (int p = pumps(random); p > 0; --p)
            pumpOnce();
    }
    ASSERT_TRUE(waitForExpansionIdle());

    std::string expected;
    for (const auto& [abbreviation, expansion] : sampleTable())
        if (abbreviation == last)
            expected += expansion + ".\n";
    EXPECT_EQ(viewText(), expected) << "last choice " << last;
    int passes = 0;
    for (const WorkerSend& s : probe::sends())
        passes += s.msg == MLM_IMPORT;
    EXPECT_GT(passes, 0);
    EXPECT_LT(passes, 500) << "no two choices merged into one pass";
}

TEST_F(ExpansionConcurrencyTest, choiceWrittenJustBeforeTheResetIsCopiedByThatPass)
{
    // Interleaving: the thread has woken for the first choice and is held
    // just before its reset; the second choice is written and posted then.
    // The reset absorbs both posts, so the copy after it must be the second.
    setTable({{"ABC", "erste Wahl"}, {"XYZ", "zweite Wahl"}});
    probe::Gate gate;
    std::atomic<int> resets{0};
    probe::setResetHook([&](HEV hev) {
        if (hev == AppState.SelectionEvent && ++resets == 1)
            gate.arriveAndWait();
    });
    startExpansionThread();
    choose("ABC");
    ASSERT_TRUE(pumpUntil([&] { return gate.reached(); }));
    choose("XYZ");
    gate.release();
    ASSERT_TRUE(waitForExpansionIdle());

    EXPECT_EQ(viewText(), "zweite Wahl.\n");
    EXPECT_EQ(resets.load(), 1) << "both posts should have been absorbed by one reset";
}

TEST_F(ExpansionConcurrencyTest, choiceWrittenDuringAPassIsServedByTheNextPass)
{
    // Interleaving: the first pass has copied its choice and is held before
    // its first message to the view; the second choice is written and posted
    // then, so only the still-standing post can bring it to the view.
    setTable({{"ABC", "erste Wahl"}, {"XYZ", "zweite Wahl"}});
    probe::Gate gate;
    std::atomic<int> lengthQueries{0};
    probe::setSendHook([&](const WorkerSend& s) {
        if (s.msg == MLM_QUERYTEXTLENGTH && ++lengthQueries == 1)
            gate.arriveAndWait();
    });
    startExpansionThread();
    choose("ABC");
    ASSERT_TRUE(pumpUntil([&] { return gate.reached(); }));
    choose("XYZ");
    gate.release();
    ASSERT_TRUE(waitForExpansionIdle());

    EXPECT_EQ(viewText(), "zweite Wahl.\n");
    EXPECT_EQ(lengthQueries.load(), 2) << "one pass per standing post";
}

TEST_F(ExpansionConcurrencyTest, choiceMadeBeforeTheThreadFirstWaitsIsNotLost)
{
    // Interleaving: the choice is written and posted before the thread even
    // exists, so its first wait finds the post already standing.
    setTable({{"ABC", "frueh gewaehlt"}});
    choose("ABC");
    startExpansionThread();
    ASSERT_TRUE(waitForExpansionIdle());

    EXPECT_EQ(viewText(), "frueh gewaehlt.\n");
}

} // namespace
} // namespace workers_test
