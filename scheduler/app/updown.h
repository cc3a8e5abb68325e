#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// Up-down arrows bound to an edit box: each click moves the number in the box by one within the
// range and writes it back without a leading zero.
class TUpDown : public QWidget
{
    Q_OBJECT
public:
    TUpDown(QLineEdit *buddy, int minimum, int maximum, QWidget *parent = nullptr);

    int position() const;
    void stepBy(int steps);

Q_SIGNALS:
    void clicked();

private:
    QLineEdit *m_buddy;
    int m_minimum;
    int m_maximum;
    QToolButton *m_up;
    QToolButton *m_down;
};
