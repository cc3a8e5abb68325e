#pragma once

#include <QLabel>
#include <QPoint>
#include <QScreen>
#include <QSize>
#include <QWidget>

// The windows were laid out in pixels at a fixed resolution (the design's dpi); these map the
// design's positions and sizes to the screen a widget is on, and name controls as the design does.
namespace design {

inline constexpr qreal kDesignDpi = 120.0;

inline int scaled(const QWidget *widget, int designPixels, qreal designDpi = kDesignDpi)
{
    const QScreen *screen = widget->screen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return qRound(designPixels * dpi / designDpi);
}
inline QSize scaled(const QWidget *widget, QSize design, qreal designDpi = kDesignDpi)
{
    return {scaled(widget, design.width(), designDpi), scaled(widget, design.height(), designDpi)};
}
inline QPoint scaled(const QWidget *widget, QPoint design, qreal designDpi = kDesignDpi)
{
    return {scaled(widget, design.x(), designDpi), scaled(widget, design.y(), designDpi)};
}

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Every label of window shows its text as it stands: text from files, the system or the user is never
// read as markup.
inline void plainTextLabels(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) label->setTextFormat(Qt::PlainText);
}

} // namespace design
