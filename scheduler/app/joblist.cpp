/*
 * Fills a tree widget with a row for each armed job and turns a click on a row's stop button into
 * stopRequested with that job's id. showRows rebuilds the whole list and its height, while
 * setTimeLeft only rewrites one cell, finding the row by the id showRows stored with it. The stop
 * caption is kept, so setTexts works before or after the rows are made.
 */
#include "joblist.h"

#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvane {

namespace {
// The order must match both the texts given to each row's item and the header labels.
enum Column { ActionColumn, MomentColumn, RepeatColumn, LeftColumn, StopColumn, ColumnCount };
// As tall as its rows up to this many; a longer list scrolls.
constexpr qsizetype kShownRows = 6;
} // namespace

JobList::JobList(QWidget *parent) : QGroupBox(parent), m_list(new QTreeWidget(this))
{
    m_list->setObjectName(QStringLiteral("Jobs_Lst"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(ColumnCount);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The moment takes what room there is, cut short at its end; the rest are as wide as they need.
    m_list->header()->setStretchLastSection(false);
    for (int column = 0; column < ColumnCount; ++column)
        m_list->header()->setSectionResizeMode(column, column == MomentColumn ? QHeaderView::Stretch
                                                                              : QHeaderView::ResizeToContents);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
}

void JobList::setTexts(const QString &title, const QStringList &headers, const QString &stop)
{
    setTitle(title);
    // The added empty label heads the stop column, so headers holds the four texts before it.
    m_list->setHeaderLabels(headers + QStringList{QString()});
    m_stopText = stop;
    for (QToolButton *button : m_list->findChildren<QToolButton *>()) button->setText(stop);
}

void JobList::showRows(const QList<Row> &rows)
{
    m_list->clear();
    for (const Row &row : rows) {
        auto *item = new QTreeWidgetItem(m_list, {row.action, row.moment, row.repeat, row.left});
        item->setData(ActionColumn, Qt::UserRole, row.id);
        item->setToolTip(MomentColumn, row.whole);
        auto *stop = new QToolButton(m_list);
        stop->setObjectName(QStringLiteral("StopJob_Btn%1").arg(row.id));
        stop->setText(m_stopText);
        stop->setToolTip(row.stopWords);
        stop->setAccessibleName(row.stopWords);
        connect(stop, &QToolButton::clicked, this, [this, id = row.id] { Q_EMIT stopRequested(id); });
        m_list->setItemWidget(item, StopColumn, stop);
    }
    // With 9 rows only 6 count: at 24 pixels each, a header of 26 and a frame of 1, the height is
    // 26 + 144 + 2 = 172.
    const int shown = int(std::min(rows.size(), kShownRows));
    const int rowHeight = rows.isEmpty() ? 0 : m_list->sizeHintForRow(0);
    m_list->setFixedHeight(m_list->header()->sizeHint().height() + shown * rowHeight + 2 * m_list->frameWidth());
}

void JobList::setTimeLeft(int id, const QString &left)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_list->topLevelItem(row);
        // An id that is not in the list changes nothing.
        if (item->data(ActionColumn, Qt::UserRole).toInt() == id) item->setText(LeftColumn, left);
    }
}

} // namespace quorvane
