// The handlers of MainDlgProc, one file per concern: the window's size rules,
// the letters and the list, and the settings kept in the profile.
#pragma once

#include "platform/pmwin.h"

// main_layout.cpp
void TakeMinimumSize(HWND hwnd);
void HoldMinimumSize(SWP* pswp);
void FollowSizeChange(HWND hwnd, const SWP* pswpNewAndOld);

// main_init.cpp
MRESULT InitMainWindow(HWND hwnd, MPARAM mp1, MPARAM mp2);
void StartListFiller();

// main_navigation.cpp
void HandleMainControl(HWND hwnd, MPARAM mp1);
BOOL HandleMainCommand(HWND hwnd, MPARAM mp1);

// main_settings.cpp
void RestoreFont();
void RestoreWindowPos(HWND hwnd);
void CloseMainWindow(HWND hwnd);
// True once WM_CLOSE has freed the letter strings: nothing may read them
// after that, and nothing may free them again.
bool LetterStringsFreed();
void MarkLetterStringsAllocated();

inline constexpr char ProfileApp[] = "VELK_ACR";
inline constexpr char FontKey[] = "MLE_FONT";
inline constexpr char WindowPosKey[] = "WinPos";
inline constexpr unsigned WorkerStackSize = 65535;
