// A small dialog with the abbreviation list and the expansion view, an entry
// table in memory, and the window thread's side of the hand-offs, so that the
// real worker threads can be run against the real controls.
#pragma once

#include "platform/pmwin.h"
#include "state/app_state.h"
#include "tests/workers/worker_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workers_test {

using namespace std::chrono_literals;

inline constexpr ULONG IDD_WORKERTEST = 900;
inline constexpr ULONG IDC_ABBREVLIST = 101;
inline constexpr ULONG IDC_EXPANSIONS = 102;
inline constexpr ULONG ThreadStackSize = 65535;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Puts entries into AppState.EntryTable in table order (bytewise, by
// abbreviation and then expansion). The texts live as long as the table.
class TableStore {
public:
    void install(Entries entries);

private:
    Entries m_entries;
};

// What the process needs once: the window system, the main thread's queue,
// the test dialog (made once, emptied before every test).
HWND testDialog();
// Serves the workers' sends until done() holds; false when timeout passes.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s);
// Serves what is pending right now and returns.
void pumpOnce();

std::vector<std::string> listItems();
std::string viewText();
void setViewText(std::string_view text);

class WorkersTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void setTable(Entries entries) { m_table.install(std::move(entries)); }
    // The window's side of a change of letter: stop request, letter, filler.
    void changeLetter(char letter);
    // The window's side of a choice: the text (cut to 79 characters), then the post.
    void choose(std::string_view text);
    void startExpansionThread();

    // Every filler started so far has ended.
    bool waitForFillers();
    // The expansion thread has served every choice and waits again.
    bool waitForExpansionIdle();

    int fillersStarted() const { return m_fillersStarted; }

private:
    TableStore m_table;
    int m_fillersStarted = 0;
    int m_expansionThreads = 0;
};

} // namespace workers_test
