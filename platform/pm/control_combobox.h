// The simple combobox: an entry field above a list that is always shown.
#pragma once

#include "platform/pmres.h"
#include "platform/pmwin.h"

#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace pm {

// The most characters the entry field holds.
inline constexpr int EntryFieldTextLimit = 32;

class ComboBox : public QWidget {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent, ULONG style);

    QLineEdit* entryField() const { return m_entry; }
    QListWidget* list() const { return m_list; }

    MRESULT handle(ULONG msg, MPARAM mp1, MPARAM mp2);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MRESULT setSelection(MPARAM mp1);
    MRESULT clearSelection();
    MRESULT deleteAll();
    MRESULT insertItem(MPARAM mp1, MPARAM mp2);
    MRESULT searchString(MPARAM mp1, MPARAM mp2) const;
    MRESULT querySelection() const;
    MRESULT queryItemText(MPARAM mp1, MPARAM mp2) const;
    MRESULT queryItemTextLength(MPARAM mp1) const;
    MRESULT selectItem(MPARAM mp1, MPARAM mp2);
    MRESULT setWindowText(MPARAM mp1);
    MRESULT queryWindowText(MPARAM mp1, MPARAM mp2) const;

    int sortedPosition(const std::string& folded, bool ascending) const;
    void notify(USHORT code);

    QLineEdit* m_entry;
    QListWidget* m_list;
    // The items as the program gave them, and their case-folded keys, so
    // that a search never converts the list's display text back.
    std::vector<std::string> m_items;
    std::vector<std::string> m_folded;
    // Set while a message changes the list, whose selection signals must not
    // reach the owner as a choice of the user.
    bool m_changingList = false;
};

QWidget* createComboBox(QWidget* parent, const DlgItemTemplate& item);
MRESULT comboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace pm
