// Start-up, the message loop and shutdown, in a fixed order. A failure before
// the main window exists is shown in a box and ends the program at once; the
// end of the process then releases what was made before.
#include "app/program.h"
#include "db/database.h"
#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "state/app_state.h"
#include "ui/ids.h"
#include "ui/ui.h"

#include <cstring>

namespace {

constexpr LONG MainQueueSize = 100;

// The database lies beside the program's real file, whatever name the
// program was started by.
APIRET loadDatabaseBesideProgram()
{
    char programPath[DatabasePathSize];
    char databasePath[DatabasePathSize];
    APIRET rc = DosQueryProgramPath(programPath, sizeof programPath);
    if (rc != NO_ERROR)
        return rc;
    if (!BuildDatabasePath(programPath, databasePath, sizeof databasePath))
        return ERROR_FILENAME_EXCED_RANGE;
    return LoadDatabase(databasePath, &AppState.DatabaseImage, &AppState.EntryTable, AppState.LetterFlags);
}

HSWITCH addTaskListEntry()
{
    PID pid = 0;
    WinQueryWindowProcess(AppState.MainWindow, &pid, nullptr);
    SWCNTRL entry{};
    entry.hwnd = AppState.MainWindow;
    entry.hwndIcon = NULLHANDLE;
    entry.hprog = NULLHANDLE;
    entry.idProcess = pid;
    entry.idSession = 0;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    std::strcpy(entry.szSwtitle, "Tirvosa");
    entry.bProgType = PROG_PM;
    return WinCreateSwitchEntry(AppState.AnchorBlock, &entry);
}

} // namespace

int ProgramMain(int /*argc*/, char** /*argv*/)
{
    AppState.AnchorBlock = WinInitialize(0);
    if (AppState.AnchorBlock == NULLHANDLE)
        return 0;
    const HMQ queue = WinCreateMsgQueue(AppState.AnchorBlock, MainQueueSize);
    // Without a queue no window can be made: as good as no window system.
    if (queue == NULLHANDLE)
        return 0;

    APIRET rc = DosCreateEventSem(nullptr, &AppState.FillCancelEvent, 0, FALSE);
    if (rc != NO_ERROR)
        return static_cast<int>(
            ShowErrorBox("Sem 1 konnte nicht erzeugt werden:  %d\n", static_cast<LONG>(rc)));
    rc = DosCreateEventSem(nullptr, &AppState.SelectionEvent, 0, FALSE);
    if (rc != NO_ERROR)
        return static_cast<int>(
            ShowErrorBox("Sem 2 konnte nicht erzeugt werden:  %d\n", static_cast<LONG>(rc)));
    rc = DosCreateMutexSem(nullptr, &AppState.FillerLock, 0, FALSE);
    if (rc != NO_ERROR)
        return static_cast<int>(
            ShowErrorBox("Sem 3 konnte nicht erzeugt werden:  %d\n", static_cast<LONG>(rc)));
    rc = DosCreateMutexSem(nullptr, &AppState.LogoLock, 0, FALSE);
    if (rc != NO_ERROR)
        return static_cast<int>(
            ShowErrorBox("Sem 4 konnte nicht erzeugt werden:  %d\n", static_cast<LONG>(rc)));

    ShowLogo(TRUE);

    rc = loadDatabaseBesideProgram();
    if (rc != NO_ERROR)
        return static_cast<int>(
            ShowErrorBox("Fehler beim Lesen der Datenbank-Datei: %d", static_cast<LONG>(rc)));

    AppState.MainWindow = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MainDlgProc, NULLHANDLE, IDD_MAIN, nullptr);
    // A loop without its window would never end.
    if (AppState.MainWindow == NULLHANDLE)
        return 0;
    const HSWITCH taskListEntry = addTaskListEntry();

    QMSG qmsg{};
    while (WinGetMsg(AppState.AnchorBlock, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(AppState.AnchorBlock, &qmsg);

    // Nothing is destroyed and no worker is waited for: the end of the
    // process ends them.
    WinRemoveSwitchEntry(taskListEntry);
    DosCloseMutexSem(AppState.FillerLock);
    DosCloseMutexSem(AppState.LogoLock);
    DosCloseEventSem(AppState.FillCancelEvent);
    DosCloseEventSem(AppState.SelectionEvent);
    WinDestroyMsgQueue(queue);
    return static_cast<int>(WinTerminate(AppState.AnchorBlock));
}
