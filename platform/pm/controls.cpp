// The control classes that dialog templates may name.
#include "platform/pm/control_combobox.h"
#include "platform/pm/control_mle.h"
#include "platform/pm/control_spinbutton.h"
#include "platform/pm/control_static.h"
#include "platform/pm/window_table.h"

namespace pm {

namespace {

// findControlClass searches this in order; each entry pairs a window class with its widget builder
// and its message procedure.
constexpr ControlClass controlClasses[] = {
    {WC_COMBOBOX, createComboBox, comboBoxProc},
    {WC_SPINBUTTON, createSpinButton, spinButtonProc},
    {WC_MLE, createMultiLineEdit, multiLineEditProc},
    {WC_STATIC, createStaticText, staticTextProc},
};

} // namespace

const ControlClass* findControlClass(ULONG windowClass)
{
    for (const ControlClass& cls : controlClasses) {
        if (cls.windowClass == windowClass)
            return &cls;
    }
    // An unknown class gives null, and WinLoadDlg's builder then skips that template item.
    return nullptr;
}

} // namespace pm
