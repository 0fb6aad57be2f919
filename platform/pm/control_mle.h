// The multi-line edit control; the program uses it read-only, as the view of
// the expansions.
#pragma once

#include "platform/pmres.h"
#include "platform/pmwin.h"

#include <QPlainTextEdit>

namespace pm {

class MultiLineEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineEdit(QWidget* parent, ULONG style);

    MRESULT handle(ULONG msg, MPARAM mp1, MPARAM mp2);

    // Opens the font dialog; the font chosen there becomes the view's.
    void chooseFont();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MRESULT textLength() const;
    MRESULT deleteText(MPARAM mp1, MPARAM mp2);
    MRESULT setImportExport(MPARAM mp1, MPARAM mp2);
    MRESULT import(MPARAM mp1, MPARAM mp2);
    MRESULT setFontRecord(MPARAM mp1);
    MRESULT queryFontRecord(MPARAM mp1) const;
    MRESULT setWindowText(MPARAM mp1);
    MRESULT queryWindowText(MPARAM mp1, MPARAM mp2) const;

    void applyFont(const QFont& font);

    // The transfer buffer of MLM_IMPORT; it belongs to the program.
    const char* m_transfer = nullptr;
    ULONG m_transferSize = 0;
};

QWidget* createMultiLineEdit(QWidget* parent, const DlgItemTemplate& item);
MRESULT multiLineEditProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace pm
