// Message-sequence tables: a recording window class logs every call of its
// procedure as (window, message, parameters, thread), tests add marks for
// what they do between messages, and expectSequence compares the log with a
// table row by row, naming the first difference.
#pragma once

#include "platform/os2def.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace pmtest {

// Which thread a procedure ran on, as the test named it.
enum class On { Main, Worker, Other };

struct Call {
    HWND hwnd = NULLHANDLE;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
    On thread = On::Main;
    std::string mark; // a row the test wrote itself; the other fields are empty

    bool operator==(const Call&) const = default;
};

inline Call mark(const char* what)
{
    Call c;
    c.mark = what;
    return c;
}

class SequenceLog {
public:
    void add(const Call& call);
    void addMark(const char* what);
    std::vector<Call> take();
    void clear();

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};
SequenceLog& sequenceLog();

// The calling thread's name in the log; threads not named are On::Other.
void nameThread(On name);
On currentThreadName();

// Puts a recording class in front of a control class of the layer (the
// built-in combobox or the tests' own control): its windows are made and
// answered as before, and every call of their procedure is logged first.
// Only windows made after this are recorded; only messages of windows listed
// in recordWindows() reach the log. Main thread.
void recordClass(ULONG windowClass);
void recordWindows(std::vector<HWND> windows);

void expectSequence(const std::vector<Call>& expected, const std::vector<Call>& actual, const char* context);

} // namespace pmtest
