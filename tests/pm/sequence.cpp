/*
 * Logs window-procedure calls in order, for tests that compare them with a table. recordClass
 * registers a recording class in front of a layer control class: createRecorded makes its windows
 * through the inner class, and recordingProc logs calls for windows listed by recordWindows, then
 * forwards them to the inner procedure. Tests take the log and pass it to expectSequence.
 */
#include "sequence.h"

#include "support.h"

#include "platform/pm/window_table.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace pmtest {
namespace {

// Each thread logs as Other until nameThread sets its name.
thread_local On t_name = On::Other;

struct Classes {
    std::map<ULONG, const pm::ControlClass*> inner; // the class each recording class stands in front of
    std::vector<pm::ControlClass> recording;        // kept alive for the layer's pointers
    std::vector<HWND> recorded;
    std::mutex recordedMutex;
};

Classes& classes()
{
    // Allocated once and never deleted, so it stays valid during static destruction.
    static auto* c = new Classes;
    return *c;
}

QWidget* createRecorded(QWidget* parent, const DlgItemTemplate& item)
{
    // at() throws for an unrecorded class; the recording class is registered under the same number
    // as its inner entry.
    return classes().inner.at(item.windowClass)->create(parent, item);
}

MRESULT recordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const pm::WindowInfo* info = pm::findWindow(hwnd);
    // Windows the layer does not know are neither logged nor forwarded.
    if (!info)
        return nullptr;
    Classes& c = classes();
    bool listed;
    {
        // The lock covers only the lookup; logging and forwarding run after it is released.
        std::lock_guard lock(c.recordedMutex);
        listed = std::find(c.recorded.begin(), c.recorded.end(), hwnd) != c.recorded.end();
    }
    if (listed)
        sequenceLog().add({hwnd, msg, mp1, mp2, t_name, {}});
    return c.inner.at(info->windowClass)->proc(hwnd, msg, mp1, mp2);
}

const char* threadName(On on)
{
    switch (on) {
    case On::Main:
        return "main";
    case On::Worker:
        return "worker";
    case On::Other:
        return "other";
    }
    return "?";
}

std::string describe(const Call& c)
{
    if (!c.mark.empty())
        return "mark \"" + c.mark + "\"";
    std::ostringstream out;
    out << "hwnd 0x" << std::hex << c.hwnd << " msg 0x" << c.msg << " mp1 " << c.mp1 << " mp2 " << c.mp2
        << " on " << threadName(c.thread);
    return out.str();
}

} // namespace

void SequenceLog::add(const Call& call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
}

void SequenceLog::addMark(const char* what)
{
    add(mark(what));
}

std::vector<Call> SequenceLog::take()
{
    std::lock_guard lock(m_mutex);
    std::vector<Call> out;
    // The swap returns every row in the order added and leaves the log empty.
    out.swap(m_calls);
    return out;
}

void SequenceLog::clear()
{
    take();
}

SequenceLog& sequenceLog()
{
    static auto* log = new SequenceLog;
    return *log;
}

void nameThread(On name)
{
    t_name = name;
}

On currentThreadName()
{
    return t_name;
}

void recordClass(ULONG windowClass)
{
    Classes& c = classes();
    // A class already recorded is skipped, so SetUp can call this before every test.
    if (c.inner.count(windowClass))
        return;
    const pm::ControlClass* inner =
        windowClass == WC_TESTCONTROL ? testControl() : pm::findControlClass(windowClass);
    ASSERT_NE(inner, nullptr);
    c.inner[windowClass] = inner;
    // The layer keeps a pointer to the new element, so the vector must never reallocate; a ninth
    // class fails the assertion instead.
    c.recording.reserve(8);
    ASSERT_LT(c.recording.size(), 8u);
    c.recording.push_back({windowClass, createRecorded, recordingProc});
    pm::addControlClass(&c.recording.back());
}

void recordWindows(std::vector<HWND> windows)
{
    Classes& c = classes();
    std::lock_guard lock(c.recordedMutex);
    c.recorded = std::move(windows);
}

void expectSequence(const std::vector<Call>& expected, const std::vector<Call>& actual, const char* context)
{
    // Only the first difference is reported. Example: with 3 equal rows expected and 4 actual, it
    // reports "1 more rows" and describes actual row 3.
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(expected[i] == actual[i])) {
            ADD_FAILURE() << context << ": row " << i << " is " << describe(actual[i]) << ", expected "
                          << describe(expected[i]);
            return;
        }
    }
    if (actual.size() > common)
        ADD_FAILURE() << context << ": " << actual.size() - common << " more rows, the first "
                      << describe(actual[common]);
    else if (expected.size() > common)
        ADD_FAILURE() << context << ": " << expected.size() - common << " rows missing, the first "
                      << describe(expected[common]);
}

} // namespace pmtest
