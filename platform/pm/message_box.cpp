// WinMessageBox over QMessageBox. Its modal loop is Qt's; sends from other
// threads and the thread's posted messages are served inside it by the
// queue's wake-up events.
#include "platform/pm/app_init.h"
#include "platform/pm/window_table.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

ULONG WinMessageBox(HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG flStyle)
{
    if (!QApplication::instance() || !pm::onWindowThread())
        return MBID_ERROR;
    const QString text = pm::fromCp437(pszText ? pszText : "");
    const QString caption = pm::fromCp437(pszCaption ? pszCaption : "");
    QMessageBox box((flStyle & MB_ERROR) ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                    QMessageBox::NoButton);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return MBID_OK;
}
