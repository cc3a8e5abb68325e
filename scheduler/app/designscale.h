#pragma once

#include <QScreen>
#include <QWidget>

// Design sizes were laid out at a fixed resolution; this maps them to the screen's.
inline int designScaled(const QWidget *widget, int designPixels, qreal designDpi = 120.0)
{
    const QScreen *screen = widget->screen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return qRound(designPixels * dpi / designDpi);
}
