// The program's own resources as the window layer reads them: dialog
// templates as plain tables, bitmaps and icons as the bytes of their files. The
// resource library (res/) defines the lookups; the window layer only reads.
#pragma once

#include "platform/os2def.h"

// One item of a dialog template. The first item of a template is the
// dialog's own frame; its x and y are relative to the parent (the desktop),
// the controls' relative to the dialog window. All in dialog units, origin at
// the lower left, y upward. Texts are code page 437 bytes.
struct DlgItemTemplate {
    ULONG windowClass;
    ULONG id;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG style;
    ULONG frameFlags; // frame creation flags; 0 for controls
    PCSZ text;
};

struct DlgTemplate {
    ULONG id;
    USHORT codePage;
    ULONG itemCount;
    const DlgItemTemplate* items;
};

struct ResourceBytes {
    const BYTE* data;
    ULONG size;
};

// nullptr when there is no such template.
const DlgTemplate* ResQueryDialogTemplate(ULONG idDlg);
// {nullptr, 0} when there is no such bitmap.
ResourceBytes ResQueryBitmap(ULONG idBitmap);
// A pointer (icon) resource in the bitmap-array form; {nullptr, 0} when there
// is none. The desktop shows a program by its pointer resource 1, and the
// window layer puts that picture on the program's windows.
ResourceBytes ResQueryPointer(ULONG idPointer);
inline constexpr ULONG ProgramIconId = 1;
