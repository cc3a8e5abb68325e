#pragma once

#include <QApplication>
#include <QIcon>
#include <QTimer>

// Both programs' window icon, from the sizes compiled in with icons.qrc. Window managers scale the
// largest for anything bigger; a 256-pixel image would only lengthen every start.
inline QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) icon.addFile(QStringLiteral(":/icons/%1.png").arg(size));
    return icon;
}

// Sets the window icon unless it is set already; for what needs the icon before useAppIconSoon's turn.
inline void useAppIcon()
{
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(appIcon());
}

// Decoding the icon's images takes several milliseconds: the first window goes up without waiting
// for them, and gets its icon as soon as the event loop runs (a message box's loop too).
inline void useAppIconSoon() { QTimer::singleShot(0, qApp, &useAppIcon); }
