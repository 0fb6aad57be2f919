// The two dialog templates as plain tables. The window layer builds the
// windows from them; nothing here knows about widgets.
#include "platform/pmres.h"
#include "platform/pmwin.h"
#include "ui/ids.h"

#include <iterator>

namespace {

constexpr USHORT TemplateCodePage = 437;

// The controls stand in the order that the Tab key visits them.
constexpr DlgItemTemplate MainItems[] = {
    {WC_FRAME, IDD_MAIN, -2, -11, 300, 140, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_SIZEBORDER,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON, "Tirvosa"},
    {WC_COMBOBOX, IDC_ABBREVLIST, 6, 5, 125, 109, WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_SIMPLE, 0, ""},
    {WC_MLE, IDC_EXPANSIONS, 140, 8, 154, 126,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | MLS_WORDWRAP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL |
         MLS_READONLY,
     0, ""},
    {WC_SPINBUTTON, IDC_LETTERSPIN, 96, 122, 35, 12,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | SPBS_MASTER | SPBS_READONLY | SPBS_JUSTRIGHT, 0, ""},
    {WC_STATIC, IDC_LETTERLABEL, 8, 124, 79, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP, 0,
     "Anfangsbuchstabe"},
};

// No title bar, so the frame text never shows. WM_INITDLG shows the window
// once it has been centred, hence no WS_VISIBLE.
constexpr DlgItemTemplate LogoItems[] = {
    {WC_FRAME, IDD_LOGO, 15, 52, 200, 80, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER | FS_SCREENALIGN, 0,
     "Dialog Title"},
};

constexpr DlgTemplate Templates[] = {
    {IDD_MAIN, TemplateCodePage, static_cast<ULONG>(std::size(MainItems)), MainItems},
    {IDD_LOGO, TemplateCodePage, static_cast<ULONG>(std::size(LogoItems)), LogoItems},
};

} // namespace

const DlgTemplate* ResQueryDialogTemplate(ULONG idDlg)
{
    for (const DlgTemplate& t : Templates) {
        if (t.id == idDlg)
            return &t;
    }
    return nullptr;
}
