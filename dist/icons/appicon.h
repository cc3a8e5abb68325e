#pragma once

#include <QIcon>

// Both programs' window icon, from the sizes compiled in with icons.qrc.
inline QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/icons/%1.png").arg(size));
    return icon;
}
