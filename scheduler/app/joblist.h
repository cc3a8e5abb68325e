#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

class QTreeWidget;

namespace quorvane {

// The armed jobs under the main window's buttons: what each does, when, whether it comes round
// again, the time left, and a stop button each. Made when a second job is first armed.
class JobList : public QGroupBox
{
    Q_OBJECT
public:
    explicit JobList(QWidget *parent);

    struct Row
    {
        int id = 0;
        QString action, moment, repeat, left;
        QString whole;     // the job in one sentence: the moment's tooltip
        QString stopWords; // the stop button's tooltip and name
    };
    void setTexts(const QString &title, const QStringList &headers, const QString &stop);
    void showRows(const QList<Row> &rows);
    // Each second: the time left of the job with that id.
    void setTimeLeft(int id, const QString &left);
    QTreeWidget *list() const { return m_list; }

Q_SIGNALS:
    void stopRequested(int id);

private:
    QTreeWidget *m_list;
    QString m_stopText;
};

} // namespace quorvane
