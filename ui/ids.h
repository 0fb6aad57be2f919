// Resource and command ids of the program. The numbers are fixed: the
// resources are looked up by them and the system menu's item sends its id.
#pragma once

#include "platform/os2def.h"
#include "platform/pmres.h"

inline constexpr ULONG ID_APPICON = ProgramIconId; // program icon (pointer resource)
inline constexpr ULONG IDB_LOGO = 2;               // logo bitmap
inline constexpr ULONG IDD_MAIN = 100;             // main window template
inline constexpr ULONG IDC_ABBREVLIST = 101;       // abbreviation list (simple combobox)
inline constexpr ULONG IDC_EXPANSIONS = 102;       // expansion view (read-only multi-line edit)
inline constexpr ULONG IDC_LETTERSPIN = 103;       // letter spin button
inline constexpr ULONG IDC_LETTERLABEL = 104;      // label "Anfangsbuchstabe"
inline constexpr ULONG IDD_LOGO = 200;             // logo window template
inline constexpr ULONG IDM_PRODUCTINFO = 1000;     // system-menu item "Produktinformation..."
