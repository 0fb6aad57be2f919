// Window-system operations: anchor blocks, message queues, messages, dialogs
// from templates, geometry, controls, menus, timers, painting, message boxes,
// the task list and the profile. Implemented over Qt 6 Widgets in platform/pm;
// nothing outside platform/ sees Qt.
//
// Numbers that the program stores or that its texts depend on are the
// original system's; the rest (most message numbers) are this layer's own.
#pragma once

#include "platform/os2def.h"

// ---- Window procedures --------------------------------------------------------

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// ---- Messages -----------------------------------------------------------------

inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_ADJUSTWINDOWPOS = 0x0008;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_MINMAXFRAME = 0x0046;
inline constexpr ULONG WM_WINDOWPOSCHANGED = 0x0055;
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_USER = 0x1000;

// WM_COMMAND sources (SHORT1FROMMP(mp2)).
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

// Dialog result ids.
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;

// System commands (WM_SYSCOMMAND, and the ids of the system menu's items).
inline constexpr USHORT SC_SIZE = 0x8000;
inline constexpr USHORT SC_MOVE = 0x8001;
inline constexpr USHORT SC_MINIMIZE = 0x8002;
inline constexpr USHORT SC_MAXIMIZE = 0x8003;
inline constexpr USHORT SC_CLOSE = 0x8004;
inline constexpr USHORT SC_RESTORE = 0x8008;
inline constexpr USHORT SC_SYSMENU = 0x800A;

// ---- Styles and classes -----------------------------------------------------

inline constexpr ULONG WS_VISIBLE = 0x80000000u;
inline constexpr ULONG WS_DISABLED = 0x40000000u;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000u;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000u;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000u;
inline constexpr ULONG WS_SAVEBITS = 0x04000000u;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000u;
inline constexpr ULONG WS_GROUP = 0x00010000u;
inline constexpr ULONG WS_TABSTOP = 0x00020000u;

inline constexpr ULONG FS_BORDER = 0x00000100u;
inline constexpr ULONG FS_SCREENALIGN = 0x00000200u;
inline constexpr ULONG FS_SIZEBORDER = 0x00000800u;

inline constexpr ULONG FCF_TITLEBAR = 0x00000001u;
inline constexpr ULONG FCF_SYSMENU = 0x00000002u;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010u;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020u;

inline constexpr ULONG CBS_SIMPLE = 0x0001u;

inline constexpr ULONG MLS_WORDWRAP = 0x0001u;
inline constexpr ULONG MLS_BORDER = 0x0002u;
inline constexpr ULONG MLS_VSCROLL = 0x0004u;
inline constexpr ULONG MLS_HSCROLL = 0x0008u;
inline constexpr ULONG MLS_READONLY = 0x0010u;

inline constexpr ULONG SPBS_MASTER = 0x0002u;
inline constexpr ULONG SPBS_READONLY = 0x0004u;
inline constexpr ULONG SPBS_JUSTRIGHT = 0x0010u;

inline constexpr ULONG SS_TEXT = 0x0001u;
inline constexpr ULONG DT_LEFT = 0x0000u;
inline constexpr ULONG DT_TOP = 0x0000u;

// Window classes of the templates. Values are this layer's own.
inline constexpr ULONG WC_FRAME = 0xFFFF0001u;
inline constexpr ULONG WC_COMBOBOX = 0xFFFF0002u;
inline constexpr ULONG WC_MENU = 0xFFFF0004u;
inline constexpr ULONG WC_STATIC = 0xFFFF0005u;
inline constexpr ULONG WC_MLE = 0xFFFF000Au;
inline constexpr ULONG WC_SPINBUTTON = 0xFFFF0020u;

// Frame control ids.
inline constexpr ULONG FID_SYSMENU = 0x8002;
inline constexpr ULONG FID_TITLEBAR = 0x8003;
inline constexpr ULONG FID_CLIENT = 0x8008;

// ---- Anchor blocks, queues, the message loop ---------------------------------

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};

// Returns NULLHANDLE when no display can be reached.
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
// One queue per thread; a second create on the same thread fails.
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
// Serves the window system's own events while it waits; FALSE on WM_QUIT.
BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
MRESULT WinDispatchMsg(HAB hab, QMSG* pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Same thread: a direct call of the window procedure. Another thread: carried
// out on the window's thread while the caller waits (and keeps serving sends
// addressed to it). A thread without a queue cannot send: returns 0.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The mutex request for a thread that has a message queue: sends addressed
// to the thread are served while it waits.
APIRET WinRequestMutexSem(HMTX hmtx, ULONG ulTimeout);

// ---- Dialogs ------------------------------------------------------------------

// Builds the dialog from the program's resource template idDlg, sends
// WM_INITDLG (mp2 = pCreateParams) inside the call, and returns the handle.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindow(HAB hab, HWND hwnd);
// The program never destroys a window; tests do, to leave nothing behind.
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
// Copies at most cchBufferMax - 1 characters and a NUL; returns the count copied.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer);
BOOL WinQueryWindowProcess(HWND hwnd, PID* ppid, TID* ptid);
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);

// ---- Geometry -------------------------------------------------------------------

inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_NOADJUST = 0x0040;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;

// Laid out as the original system laid it out in memory: stored byte for byte
// in the profile.
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
static_assert(sizeof(SWP) == 36);

BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl);

inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// ---- Controls -------------------------------------------------------------------

// Entry field (the combobox's entry field answers these).
inline constexpr ULONG EM_QUERYCHANGED = 0x0140;
inline constexpr ULONG EM_QUERYSEL = 0x0141;
inline constexpr ULONG EM_SETSEL = 0x0142;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
inline constexpr ULONG EM_CUT = 0x0144;
inline constexpr ULONG EM_COPY = 0x0145;
inline constexpr ULONG EM_CLEAR = 0x0146;
inline constexpr ULONG EM_PASTE = 0x0147;

// List box (the combobox's list answers these).
inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;
inline constexpr ULONG LM_SETTOPINDEX = 0x0162;
inline constexpr ULONG LM_DELETEITEM = 0x0163;
inline constexpr ULONG LM_SELECTITEM = 0x0164;
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;
inline constexpr ULONG LM_SETITEMTEXT = 0x0166;
inline constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
inline constexpr ULONG LM_QUERYITEMTEXT = 0x0168;
inline constexpr ULONG LM_SEARCHSTRING = 0x016B;
inline constexpr ULONG LM_DELETEALL = 0x016E;

inline constexpr SHORT LIT_END = -1;
inline constexpr SHORT LIT_SORTASCENDING = -2;
inline constexpr SHORT LIT_SORTDESCENDING = -3;
inline constexpr SHORT LIT_FIRST = -1;
inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_ERROR = -3;
inline constexpr SHORT LIT_MEMERROR = -2;

inline constexpr USHORT LSS_SUBSTRING = 0x0001;
inline constexpr USHORT LSS_PREFIX = 0x0002;
inline constexpr USHORT LSS_CASESENSITIVE = 0x0004;

// Combobox notifications (WM_CONTROL, SHORT2FROMMP(mp1)).
inline constexpr USHORT CBN_EFCHANGE = 1;
inline constexpr USHORT CBN_EFSCROLL = 2;
inline constexpr USHORT CBN_MEMERROR = 3;
inline constexpr USHORT CBN_LBSELECT = 4;
inline constexpr USHORT CBN_LBSCROLL = 5;
inline constexpr USHORT CBN_SHOWLIST = 6;
inline constexpr USHORT CBN_ENTER = 7;

// Spin button.
inline constexpr ULONG SPBM_OVERRIDESETLIMITS = 0x0200;
inline constexpr ULONG SPBM_QUERYLIMITS = 0x0201;
inline constexpr ULONG SPBM_SETTEXTLIMIT = 0x0202;
inline constexpr ULONG SPBM_SPINUP = 0x0203;
inline constexpr ULONG SPBM_SPINDOWN = 0x0204;
inline constexpr ULONG SPBM_QUERYVALUE = 0x0205;
inline constexpr ULONG SPBM_SETARRAY = 0x0206;
inline constexpr ULONG SPBM_SETLIMITS = 0x0207;
inline constexpr ULONG SPBM_SETCURRENTVALUE = 0x0208;
inline constexpr USHORT SPBQ_UPDATEIFVALID = 0;
inline constexpr USHORT SPBQ_ALWAYSUPDATE = 1;
inline constexpr USHORT SPBQ_DONOTUPDATE = 3;
inline constexpr USHORT SPBN_UPARROW = 0x020A;
inline constexpr USHORT SPBN_DOWNARROW = 0x020B;
inline constexpr USHORT SPBN_ENDSPIN = 0x020C;
inline constexpr USHORT SPBN_CHANGE = 0x020D;
inline constexpr USHORT SPBN_SETFOCUS = 0x020E;
inline constexpr USHORT SPBN_KILLFOCUS = 0x020F;

// Multi-line edit.
using IPT = LONG;
inline constexpr ULONG MLM_SETTEXTLIMIT = 0x01B0;
inline constexpr ULONG MLM_QUERYTEXTLENGTH = 0x01B1;
inline constexpr ULONG MLM_SETREADONLY = 0x01B2;
inline constexpr ULONG MLM_QUERYREADONLY = 0x01B3;
inline constexpr ULONG MLM_SETFONT = 0x01B4;
inline constexpr ULONG MLM_QUERYFONT = 0x01B5;
inline constexpr ULONG MLM_SETIMPORTEXPORT = 0x01B6;
inline constexpr ULONG MLM_IMPORT = 0x01B7;
inline constexpr ULONG MLM_EXPORT = 0x01B8;
inline constexpr ULONG MLM_DELETE = 0x01B9;
inline constexpr ULONG MLM_SETSEL = 0x01BA;
inline constexpr ULONG MLM_QUERYSEL = 0x01BB;

inline constexpr int FACESIZE = 32;
inline constexpr USHORT FATTR_SEL_ITALIC = 0x0001;
inline constexpr USHORT FATTR_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FATTR_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FATTR_SEL_BOLD = 0x0020;

// Laid out as the original system laid it out in memory: stored byte for byte
// in the profile.
struct FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG lMatch;
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
};
static_assert(sizeof(FATTRS) == 56);

// ---- Menus --------------------------------------------------------------------

inline constexpr ULONG MM_INSERTITEM = 0x0180;
inline constexpr ULONG MM_DELETEITEM = 0x0181;
inline constexpr ULONG MM_QUERYITEM = 0x0182;
inline constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
inline constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0190;
inline constexpr ULONG MM_ITEMPOSITIONFROMID = 0x0191;

inline constexpr SHORT MIT_END = -1;
inline constexpr SHORT MIT_NONE = -1;
inline constexpr SHORT MIT_ERROR = -1;
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_SYSCOMMAND = 0x0040;

struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
};

// ---- Timers and painting ----------------------------------------------------------

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// Paints the window now, without waiting for the message loop: for a window
// that must be seen while its thread is busy (the logo during the start-up
// pause). FALSE when the window is not shown.
BOOL WinUpdateWindow(HWND hwnd);

// Valid only while the window handles WM_PAINT.
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint);
BOOL WinEndPaint(HPS hps);

inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr ULONG DBM_NORMAL = 0x0000;

struct BITMAPINFOHEADER {
    ULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
};
static_assert(sizeof(BITMAPINFOHEADER) == 12);

HBITMAP GpiLoadBitmap(HPS hps, HMODULE hmod, ULONG id, LONG width, LONG height);
BOOL GpiQueryBitmapParameters(HBITMAP hbm, BITMAPINFOHEADER* pbmp);
BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const POINTL* pptlDst, LONG clrFore,
                   LONG clrBack, ULONG fl);
BOOL GpiDeleteBitmap(HBITMAP hbm);

// ---- Message box ------------------------------------------------------------------

inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_ERROR = 0x0040;
inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// Application-modal; sends from other threads are served while it is up.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);

// ---- Task list ----------------------------------------------------------------------

inline constexpr int MAXNAMEL = 60;
inline constexpr UCHAR SWL_INVISIBLE = 1;
inline constexpr UCHAR SWL_JUMPABLE = 2;
inline constexpr UCHAR SWL_VISIBLE = 4;
inline constexpr ULONG PROG_PM = 3;

struct SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    HPROGRAM hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;
    ULONG fbJump;
    CHAR szSwtitle[MAXNAMEL + 4];
    ULONG bProgType;
};

HSWITCH WinCreateSwitchEntry(HAB hab, const SWCNTRL* pswctl);
ULONG WinRemoveSwitchEntry(HSWITCH hsw);

// ---- Profiles -------------------------------------------------------------------------

inline constexpr HINI HINI_PROFILE = 0;
inline constexpr HINI HINI_USERPROFILE = 0xFFFFFFFFu;
inline constexpr HINI HINI_SYSTEMPROFILE = 0xFFFFFFFEu;

// *pulBufferLength: in, the buffer's size; out, the number of bytes delivered.
// A record longer than the buffer fills the buffer with its beginning, reports
// its whole length and returns FALSE; a missing record reports 0. The files
// and their text format are described in the README (Where the settings live).
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, ULONG* pulBufferLength);
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cchDataLen);
LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault);
