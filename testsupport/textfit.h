#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

// The texts a window shows cut: each visible label or button whose text needs more room than it
// has, or that reaches outside a parent that would clip it, as "<object name> "<text>": <why>".
// Widgets named in ignore (a marquee) are left out.
inline QStringList cutTexts(QWidget *window, const QStringList &ignore = {})
{
    QStringList cut;
    const auto clippedBy = [window](QWidget *w) {
        for (QWidget *parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
            const QRect inParent(w->mapTo(parent, QPoint(0, 0)), w->size());
            if (!parent->rect().contains(inParent)) return parent->objectName();
            if (parent == window) break;
        }
        return QString();
    };
    const auto report = [&cut](QWidget *w, const QString &text, const QString &why) {
        cut << w->objectName() + QStringLiteral(" \"") + text + QStringLiteral("\": ") + why;
    };
    const auto sizes = [](QSize need, QSize has) {
        return QStringLiteral("needs %1x%2, has %3x%4")
            .arg(need.width())
            .arg(need.height())
            .arg(has.width())
            .arg(has.height());
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || ignore.contains(w->objectName())) continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            text = label->text();
            if (text.isEmpty()) continue;
            const QRect room = label->contentsRect();
            const QFontMetrics fm = label->fontMetrics();
            // A wrapped text needs its longest word's width, and the height it wraps to.
            const QSize need = label->wordWrap()
                                   ? QSize(label->minimumSizeHint().width() - label->width() + room.width(),
                                           label->heightForWidth(room.width()))
                                   : fm.size(0, text);
            if (need.width() > room.width() || need.height() > room.height()) report(w, text, sizes(need, room.size()));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // A tool button without text is an arrow or an icon.
            text = button->text();
            if (text.isEmpty()) continue;
            // A push button's size hint has a least width of its own: only the text and margins count.
            const QFontMetrics fm = button->fontMetrics();
            const int margins = qobject_cast<QPushButton *>(w)
                                    ? 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w)
                                    : button->sizeHint().width() - fm.size(0, text).width();
            const QSize need = fm.size(0, text) + QSize(margins, 0);
            if (need.width() > button->width() || need.height() > button->height())
                report(w, text, sizes(need, button->size()));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Its size hint holds its longest entry.
            text = combo->currentText();
            if (combo->width() < combo->sizeHint().width()) report(w, text, sizes(combo->sizeHint(), combo->size()));
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            // A date field shows its whole date with the arrow beside it.
            text = spin->text();
            if (spin->width() < spin->sizeHint().width() || spin->height() < spin->minimumSizeHint().height())
                report(w, text, sizes(spin->sizeHint(), spin->size()));
        } else {
            continue;
        }
        if (const QString parent = clippedBy(w); !parent.isEmpty())
            report(w, text, QStringLiteral("clipped by ") + parent);
    }
    return cut;
}

// Waits for the layout to settle on the window's current texts, naming what stays cut.
#define QTRY_VERIFY_NOTHING_CUT(window)                                                                                \
    QTRY_VERIFY2(cutTexts(window).isEmpty(), qPrintable(cutTexts(window).join(QLatin1Char('\n'))))
