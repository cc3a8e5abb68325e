#pragma once

#include "designcontrol.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

namespace design {

// Lays a container's children out where the design puts them, scaled to the screen. At the default
// font that is exactly the design; a child whose text needs more room grows to its size hint and
// pushes along what lies right of it (in its row) and below it, and the container grows with them,
// so no text is ever cut. Children not added stay where their owner puts them.
class DesignLayout : public QLayout
{
public:
    enum Anchor { AnchorLeft, AnchorRight, AnchorBoth };

    DesignLayout(QWidget *container, QSize designSize, qreal designDpi = kDesignDpi)
        : QLayout(container), m_designSize(designSize), m_dpi(designDpi)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~DesignLayout() override
    {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }

    // Names widget and places it at the design rectangle. AnchorRight keeps its right edge as far from
    // the container's as designed, when the container or the widget grows; AnchorBoth widens the
    // widget with a container wider than designed, pushing along what lies right of it.
    template <typename W> W *add(W *widget, const char *name, QRect design, Anchor anchor = AnchorLeft)
    {
        named(widget, name);
        addChildWidget(widget);
        m_entries.append({new QWidgetItem(widget), design, anchor});
        invalidate();
        return widget;
    }

    void addItem(QLayoutItem *item) override { m_entries.append({item, QRect(), AnchorLeft}); }
    int count() const override { return int(m_entries.size()); }
    QLayoutItem *itemAt(int index) const override
    {
        return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
    }
    QLayoutItem *takeAt(int index) override
    {
        if (index < 0 || index >= m_entries.size()) return nullptr;
        return m_entries.takeAt(index).item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        // In the container's own coordinates; the container's margins (a group box's title) are
        // part of the design, so they are taken off what QLayout adds back.
        const QMargins m = parentWidget() ? parentWidget()->contentsMargins() : QMargins();
        return needed() - QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        const int width = parentWidget() ? parentWidget()->width() : rect.width();
        const QList<QRect> placed = arrange(width);
        // Straight to the widget: an item would hold a fixed-policy widget to its size hint.
        for (int i = 0; i < m_entries.size(); ++i) {
            if (QWidget *w = m_entries.at(i).item->widget()) w->setGeometry(placed.at(i));
            else m_entries.at(i).item->setGeometry(placed.at(i));
        }
    }

    // What a widget's content needs; widgets without text of their own keep the design size.
    static QSize contentSize(QWidget *w, QSize designSize)
    {
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->pixmap().isNull()) return designSize;
            if (label->wordWrap()) { // as wide as designed, or as its longest word
                const int width = qMax(designSize.width(), label->minimumSizeHint().width());
                return {width, label->heightForWidth(width)};
            }
            return label->sizeHint();
        }
        // A field scrolls its text sideways; a line of its font and the frame must fit in height.
        if (qobject_cast<QLineEdit *>(w)) return {designSize.width(), w->fontMetrics().height() + 4};
        // An arrow or an icon keeps its design size; a tool button with a text needs that text.
        if (auto *tool = qobject_cast<QToolButton *>(w); tool && tool->text().isEmpty()) return designSize;
        // A push button's size hint has a least width of its own; only its text counts here.
        if (auto *button = qobject_cast<QPushButton *>(w)) {
            const int pad = 2
                            * (w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w)
                               + w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w));
            const QFontMetrics fm = w->fontMetrics();
            return {fm.horizontalAdvance(button->text()) + pad, fm.height() + pad / 2};
        }
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
            || qobject_cast<QTabWidget *>(w) || qobject_cast<QGroupBox *>(w)
            || dynamic_cast<DesignLayout *>(w->layout()))
            return w->sizeHint().expandedTo(w->minimumSizeHint());
        return designSize;
    }

private:
    struct Entry
    {
        QLayoutItem *item;
        QRect design;
        Anchor anchor;
    };

    QRect scaledRect(QRect r) const
    {
        const QWidget *w = parentWidget();
        return {scaled(w, r.topLeft(), m_dpi), scaled(w, r.size(), m_dpi)};
    }

    // Each child at its design place, grown to its content, moved right by the growth of what lies
    // left of it in its row and down by the growth of what lies above it.
    QList<QRect> arrange(int containerWidth) const
    {
        const int designWidth = scaled(parentWidget(), m_designSize.width(), m_dpi);
        QList<QRect> design, placed;
        for (const Entry &e : m_entries) {
            const QRect d = scaledRect(e.design);
            QWidget *w = e.item->widget();
            const QSize size = w && !w->isHidden() ? d.size().expandedTo(contentSize(w, d.size())) : d.size();
            design.append(d);
            placed.append(QRect(d.topLeft(), size));
        }
        // A group box's title grows with its font: everything in the box moves down by what it takes
        // beyond the room the design left above the first row.
        int titleGrowth = 0;
        if (qobject_cast<QGroupBox *>(parentWidget()) && !design.isEmpty()) {
            int firstRow = design.first().top();
            for (const QRect &d : design) firstRow = qMin(firstRow, d.top());
            titleGrowth = qMax(0, parentWidget()->contentsMargins().top() - firstRow);
        }
        for (int i = 0; i < design.size(); ++i) {
            design[i].translate(0, titleGrowth);
            placed[i].translate(0, titleGrowth);
        }
        settle(design, placed, containerWidth, designWidth);
        // A wrapped text takes the lines it needs at the width it was given, which is known only now.
        bool rewrapped = false;
        for (int i = 0; i < design.size(); ++i) {
            auto *label = qobject_cast<QLabel *>(m_entries.at(i).item->widget());
            if (!label || !label->wordWrap() || label->isHidden()) continue;
            const int height = qMax(design.at(i).height(), label->heightForWidth(placed.at(i).width()));
            if (height == placed.at(i).height()) continue;
            placed[i].setHeight(height);
            rewrapped = true;
        }
        if (rewrapped) settle(design, placed, containerWidth, designWidth);
        return placed;
    }

    // Moves each child right by the growth of what lies left of it in its row and down by the growth
    // of what lies above it, and widens what is anchored on both sides.
    void settle(const QList<QRect> &design, QList<QRect> &placed, int containerWidth, int designWidth) const
    {
        // Settles in at most one pass per child: a push only ever comes from a child placed earlier
        // in the chain.
        for (int pass = 0; pass <= int(m_entries.size()); ++pass) {
            bool moved = false;
            for (int i = 0; i < design.size(); ++i) {
                const QRect &d = design.at(i);
                int dx = 0, dy = 0;
                for (int j = 0; j < design.size(); ++j) {
                    if (j == i) continue;
                    const QRect &dj = design.at(j);
                    const QRect &pj = placed.at(j);
                    if (dj.bottom() < d.top()) dy = qMax(dy, pj.bottom() - dj.bottom());
                    else if (dj.right() < d.left() && dj.top() <= d.bottom() && d.top() <= dj.bottom())
                        dx = qMax(dx, pj.right() - dj.right());
                }
                QPoint at = d.topLeft() + QPoint(dx, dy);
                const int rightMargin = designWidth - d.x() - d.width();
                if (m_entries.at(i).anchor == AnchorRight) // its right edge as far from the container's
                    at.setX(qMax(at.x(), containerWidth - rightMargin - placed.at(i).width()));
                if (placed.at(i).topLeft() != at) {
                    placed[i].moveTopLeft(at);
                    moved = true;
                }
                if (m_entries.at(i).anchor == AnchorBoth) {
                    // What lies right of it in its row keeps the room its own text needs.
                    int grownRight = 0;
                    for (int j = 0; j < design.size(); ++j) {
                        const QRect &dj = design.at(j);
                        if (j != i && dj.left() > d.right() && dj.top() <= d.bottom() && d.top() <= dj.bottom())
                            grownRight += qMax(0, placed.at(j).width() - dj.width());
                    }
                    const int width = qMax(placed.at(i).width(), containerWidth - rightMargin - grownRight - at.x());
                    if (width != placed.at(i).width()) {
                        placed[i].setWidth(width);
                        moved = true;
                    }
                }
            }
            if (!moved) break;
        }
    }

    QSize needed() const
    {
        const QSize designSize = scaled(parentWidget(), m_designSize, m_dpi);
        int designRight = 0, designBottom = 0;
        for (const Entry &e : m_entries) {
            const QRect d = scaledRect(e.design);
            designRight = qMax(designRight, d.right() + 1);
            designBottom = qMax(designBottom, d.bottom() + 1);
        }
        // The design's margin beyond the outermost child is kept when children grow.
        const auto extent = [&](const QList<QRect> &placed) {
            int right = 0, bottom = 0;
            for (const QRect &p : placed) {
                right = qMax(right, p.right() + 1);
                bottom = qMax(bottom, p.bottom() + 1);
            }
            return designSize.expandedTo({right + qMax(0, designSize.width() - designRight),
                                          bottom + qMax(0, designSize.height() - designBottom)});
        };
        const QSize atDesignWidth = extent(arrange(designSize.width()));
        // Wrapped texts take their lines at the width the rest of the content makes the container.
        if (atDesignWidth.width() == designSize.width()) return atDesignWidth;
        return extent(arrange(atDesignWidth.width()));
    }

    QList<Entry> m_entries;
    QSize m_designSize;
    qreal m_dpi;
};

} // namespace design
