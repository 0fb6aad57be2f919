// The program's start-up and shutdown, run in a child process as a whole:
// what the user sees and the exit code. The database is looked for beside
// this test's own executable, by the program's own location rule.
#include "app/program.h"
#include "db/database.h"
#include "platform/doscalls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string databasePath()
{
    char program[DatabasePathSize];
    char database[DatabasePathSize];
    if (DosQueryProgramPath(program, sizeof program) != NO_ERROR ||
        !BuildDatabasePath(program, database, sizeof database))
        return {};
    return database;
}

void writeDatabase(std::string plain)
{
    UnscrambleBuffer(reinterpret_cast<BYTE*>(plain.data()), static_cast<ULONG>(plain.size()));
    std::ofstream out(databasePath(), std::ios::binary | std::ios::trunc);
    out.write(plain.data(), static_cast<std::streamsize>(plain.size()));
}

// Plays the user once the window system is up: reports what is shown on
// standard error, presses OK in a box, closes the main window with Esc.
void actAsUser()
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "box title=[%s] text=[%s]\n", qPrintable(box->windowTitle()),
                         qPrintable(box->text()));
            const QList<QAbstractButton*> buttons = box->buttons();
            std::fprintf(stderr, "buttons=%d\n", static_cast<int>(buttons.size()));
            if (!buttons.isEmpty())
                buttons.first()->click();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle().startsWith("Tirvosa, ")) {
                std::fprintf(stderr, "main title=[%s] task=[%s]\n", qPrintable(w->windowTitle()),
                             qPrintable(w->windowIconText()));
                QWidget* target = w->focusWidget() ? w->focusWidget() : w;
                QTest::keyClick(target, Qt::Key_Escape);
                // The window stays visible until the message loop has ended;
                // a second look would report it twice.
                timer->stop();
                return;
            }
        }
    });
    timer->start();
}

[[noreturn]] void runProgram()
{
    qAddPreRoutine(actAsUser);
    char name[] = "tirvosa";
    char* argv[] = {name, nullptr};
    const int rc = ProgramMain(1, argv);
    std::fflush(nullptr);
    std::_Exit(rc);
}

TEST(Startup, MissingDatabaseShowsOneErrorBoxAndEndsWithItsResult)
{
    std::remove(databasePath().c_str());
    EXPECT_EXIT(
        runProgram(), ::testing::ExitedWithCode(1),
        "box title=\\[Tirvosa/PM\\] text=\\[Fehler beim Lesen der Datenbank-Datei: 2\\]\nbuttons=1\n$");
}

// A FIFO in the database's place used to block the start in the open, with
// no window and no message; the alarm makes such a regression fail.
TEST(Startup, FifoInPlaceOfTheDatabaseShowsTheErrorBox)
{
    std::remove(databasePath().c_str());
    ASSERT_EQ(mkfifo(databasePath().c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(30);
            runProgram();
        },
        ::testing::ExitedWithCode(1),
        "box title=\\[Tirvosa/PM\\] text=\\[Fehler beim Lesen der Datenbank-Datei: 5\\]\nbuttons=1\n$");
    std::remove(databasePath().c_str());
}

TEST(Startup, OrderlyCloseEndsWithWinTerminatesResult)
{
    writeDatabase(std::string("K1\0k\0AB\0ab\0Z9\0z\0\0\r", 18));
    EXPECT_EXIT(runProgram(), ::testing::ExitedWithCode(1),
                "^main title=\\[Tirvosa, 3 Einträge\\] task=\\[Tirvosa\\]\n$");
    std::remove(databasePath().c_str());
}

TEST(Startup, WithoutAWindowSystemEndsAtOnceWithZero)
{
    EXPECT_EXIT(
        {
            unsetenv("QT_QPA_PLATFORM");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            runProgram();
        },
        ::testing::ExitedWithCode(0), "");
}

// A display that cannot be reached ends the start as no display at all does,
// with one line that names it, instead of Qt's abort.
TEST(Startup, AnUnreachableDisplayEndsAtOnceWithZeroAndOneLine)
{
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "otherhost.invalid:0", nullptr, "cannot connect to the X display \"otherhost.invalid:0\""},
        {nullptr, "127.0.0.1:99", nullptr, "cannot connect to the X display \"127.0.0.1:99\""},
        {nullptr, "notadisplay", nullptr, "cannot connect to the X display \"notadisplay\""},
        {"xcb", ":65000", nullptr, "cannot connect to the X display \":65000\""},
        {"wayland", nullptr, "wayland-9", "wayland"},
        {nullptr, nullptr, "wayland-9", "wayland"},
        {"nosuchplatform", ":65000", nullptr, "no Qt platform plugin \"nosuchplatform\" is installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") + " " +
                     (c.wayland ? c.wayland : "-"));
        EXPECT_EXIT(
            {
                c.platform ? setenv("QT_QPA_PLATFORM", c.platform, 1) : unsetenv("QT_QPA_PLATFORM");
                c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
                c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
                unsetenv("WAYLAND_SOCKET");
                // A runtime folder where no compositor listens.
                setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
                runProgram();
            },
            ::testing::ExitedWithCode(0), "^tirvosa: [^\n]*" + std::string(c.line) + "[^\n]*\n$");
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char config[] = "/tmp/tirvosa-app-XXXXXX";
    if (mkdtemp(config) == nullptr)
        return 2;
    setenv("XDG_CONFIG_HOME", config, 1);
    setenv("XDG_CONFIG_DIRS", config, 1);
    // Without a private runtime folder Qt warns on standard error, which the
    // tests read.
    const std::string runtime = std::string(config) + "/runtime";
    if (mkdir(runtime.c_str(), 0700) != 0)
        return 2;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return RUN_ALL_TESTS();
}
