#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace quorvane {

// Up-down arrows bound to an edit box: each click moves the number in the box by one within the
// range and writes it back without a leading zero. Up and Down do the same on the arrows and in the
// box, Page Up and Page Down move by ten.
class TUpDown : public QWidget
{
    Q_OBJECT
public:
    TUpDown(QLineEdit *buddy, int minimum, int maximum, QWidget *parent = nullptr);

    int position() const;
    void stepBy(int steps);
    // The names a screen reader gives the arrows and the pair.
    void setAccessibleNames(const QString &pair, const QString &up, const QString &down);

Q_SIGNALS:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Steps for a key, 0 for keys that are not ours.
    static int stepsFor(int key);
    void showFocus(bool focused);

    QLineEdit *m_buddy;
    int m_minimum;
    int m_maximum;
    QToolButton *m_up;
    QToolButton *m_down;
};

} // namespace quorvane
