// The whole program closed by the user while the list is being filled and a
// choice is being put into the view: it ends with WinTerminate's result, in
// bounded time, and its window records are in the profile. The program runs
// in a child process. The filler is held at one of its inserts and the
// expansion thread just before its import; the user presses Esc, and both
// go on at the moment the closing window writes its first profile record.
#include "app/program.h"
#include "db/database.h"
#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "tests/workers/worker_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int HeldAtInsert = 30;

probe::Gate fillerHeld;
probe::Gate expansionHeld;
std::atomic<bool> released{false};

std::string databasePath()
{
    char program[DatabasePathSize];
    char database[DatabasePathSize];
    if (DosQueryProgramPath(program, sizeof program) != NO_ERROR ||
        !BuildDatabasePath(program, database, sizeof database))
        return {};
    return database;
}

// 100 expansions of A000, together longer than the view's bound, and 100
// more abbreviations of A: the first fill walks all 200 entries.
void writeDatabase()
{
    std::string plain;
    const auto record = [&plain](const std::string& abbreviation, const std::string& expansion) {
        plain += abbreviation;
        plain += '\0';
        plain += expansion;
        plain += '\0';
    };
    for (int i = 0; i < 100; ++i)
        record("A000", "Bedeutung " + std::to_string(100 + i) + std::string(320, 'x'));
    for (int i = 1; i <= 100; ++i)
        record("A" + std::to_string(1000 + i), "kurz");
    plain += '\0';
    plain += '\r';
    UnscrambleBuffer(reinterpret_cast<BYTE*>(plain.data()), static_cast<ULONG>(plain.size()));
    std::ofstream out(databasePath(), std::ios::binary | std::ios::trunc);
    out.write(plain.data(), static_cast<std::streamsize>(plain.size()));
}

QListWidget* abbreviationList()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* list = w->isVisible() ? w->findChild<QListWidget*>() : nullptr)
            return list;
    }
    return nullptr;
}

// Once the filler is held: click the first abbreviation; once the expansion
// thread is held too: press Esc.
void actAsUser()
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clicked = false]() mutable {
        QListWidget* list = abbreviationList();
        if (!fillerHeld.reached() || list == nullptr || list->count() == 0)
            return;
        if (!clicked) {
            const QRect item = list->visualItemRect(list->item(0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
            clicked = true;
            return;
        }
        if (!expansionHeld.reached())
            return;
        QTest::keyClick(list, Qt::Key_Escape);
        timer->stop();
    });
    timer->start();
}

[[noreturn]] void runProgram()
{
    std::atomic<int> inserts{0};
    probe::setSendHook([&inserts](const probe::WorkerSend& sent) {
        if (sent.msg == LM_INSERTITEM && ++inserts == HeldAtInsert)
            fillerHeld.arriveAndWait();
        if (sent.msg == MLM_IMPORT)
            expansionHeld.arriveAndWait();
    });
    qAddPreRoutine(actAsUser);
    char name[] = "tirvosa";
    char* argv[] = {name, nullptr};
    const int rc = ProgramMain(1, argv);
    std::fflush(nullptr);
    std::_Exit(rc);
}

TEST(ProgramClose, endsCleanlyAndWritesItsRecordsWhileTheWorkersAreBusy)
{
    writeDatabase();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        runProgram();

    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::remove(databasePath().c_str());
    ASSERT_NE(done, 0) << "the program did not end within 60 s";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "WinTerminate's TRUE after an orderly close";

    BYTE record[64] = {};
    ULONG length = sizeof record;
    EXPECT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", record, &length));
    EXPECT_EQ(length, sizeof(SWP));
    length = sizeof record;
    EXPECT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "VELK_ACR", "MLE_FONT", record, &length));
    EXPECT_EQ(length, sizeof(FATTRS));
}

} // namespace

namespace {

// The closing window writes its records: let both workers go on now.
void onProfileWrite(HINI, PCSZ, PCSZ)
{
    if (!released.exchange(true)) {
        fillerHeld.release();
        expansionHeld.release();
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testhooks::Hooks hooks = probe::hooks();
    hooks.profileWrite = onProfileWrite;
    testhooks::set(hooks);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char config[] = "/tmp/tirvosa-workers-XXXXXX";
    if (mkdtemp(config) == nullptr)
        return 2;
    setenv("XDG_CONFIG_HOME", config, 1);
    setenv("XDG_CONFIG_DIRS", config, 1);
    return RUN_ALL_TESTS();
}
