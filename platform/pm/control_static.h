// Static text, and the labelling of controls by the static text beside them.
#pragma once

#include "platform/pmres.h"
#include "platform/pmwin.h"

#include <QLabel>

#include <string>

namespace pm {

class StaticText : public QLabel {
    Q_OBJECT
public:
    explicit StaticText(QWidget* parent, ULONG style);

    MRESULT handle(ULONG msg, MPARAM mp1, MPARAM mp2);

    // Names the control for assistive technology; shows the text unchanged.
    void setLabelled(QWidget* control);

private:
    void showText();

    std::string m_text; // code page 437, as the program set it
};

QWidget* createStaticText(QWidget* parent, const DlgItemTemplate& item);
MRESULT staticTextProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace pm
