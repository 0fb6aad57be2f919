// The read-only spin button over an array of texts.
#pragma once

#include "platform/pmres.h"
#include "platform/pmwin.h"

#include <QSpinBox>
#include <QTimer>

#include <string>
#include <vector>

namespace pm {

class SpinButton : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent, ULONG style);

    MRESULT handle(ULONG msg, MPARAM mp1, MPARAM mp2);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MRESULT setArray(MPARAM mp1, MPARAM mp2);
    enum class Direction { Up, Down };
    MRESULT spin(ULONG steps, Direction direction);
    MRESULT queryValue(MPARAM mp1, MPARAM mp2) const;
    MRESULT setCurrentValue(MPARAM mp1);
    MRESULT setWindowText(MPARAM mp1);
    MRESULT queryWindowText(MPARAM mp1, MPARAM mp2) const;

    void endSpin();
    void endWheelSpin();
    bool isInputElsewhere(QObject* watched, const QEvent* event) const;
    bool jumpToTyped(const QString& text);
    bool onArrow(const QPoint& pos) const;
    static bool isSpinKey(int key);

    std::vector<std::string> m_values;
    // What the user is holding down: an arrow with the mouse, or a key.
    bool m_mouseSpin = false;
    int m_spinKey = 0;
    // The wheel has no "let go": a pause after the last notch ends its spin,
    // and so does any other input first (see eventFilter).
    QTimer m_wheelPause;
    bool m_wheelSpin = false;
};

QWidget* createSpinButton(QWidget* parent, const DlgItemTemplate& item);
MRESULT spinButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace pm
