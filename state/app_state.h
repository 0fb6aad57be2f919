// The one process-wide record that the windows and the worker threads share.
#pragma once

#include "db/database.h"
#include "platform/os2def.h"

inline constexpr int MaxLetters = LetterCount;
inline constexpr int SelectionBufferSize = MaxChosenLength + 1;

struct AppStateRecord {
    // Start-up.
    HAB AnchorBlock = NULLHANDLE;
    HWND MainWindow = NULLHANDLE;
    HEV FillCancelEvent = NULLHANDLE;
    HEV SelectionEvent = NULLHANDLE;
    HMTX FillerLock = NULLHANDLE;
    HMTX LogoLock = NULLHANDLE;

    // The database: built once before any window or worker exists, read-only afterwards.
    BYTE* DatabaseImage = nullptr;
    ::EntryTable EntryTable{};
    LONG LetterFlags[LetterCount] = {};

    // Main window.
    LONG MinWindowWidth = 0;
    LONG MinWindowHeight = 0;
    char* LetterList[MaxLetters] = {};
    LONG LetterListCount = 0;
    char CurrentLetter[2] = {'A', '\0'};
    char SelectedAbbreviation[SelectionBufferSize] = {};
    HWND AbbrevListWindow = NULLHANDLE;
    HWND ExpansionsWindow = NULLHANDLE;
    HWND LetterSpinWindow = NULLHANDLE;
    int ListFillerThreadId = 0;
    int ExpansionThreadId = 0;

    // Logo window.
    HWND LogoWindow = NULLHANDLE;
};

extern AppStateRecord AppState;
