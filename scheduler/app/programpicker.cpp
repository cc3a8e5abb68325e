/*
 * Runs a modal dialog over a snapshot of the running programs and turns the chosen row into text
 * for an input field. While the rows are filled, the programs under each name are counted, and
 * that count decides at the end whether a name or a process id goes back.
 */
#include "programpicker.h"

#include "processwatch.h"
#include "texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvane {

using texts::text;

QString pickRunningProgram(QWidget *parent, QSize size)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(text("unit1.srunningprograms"));
    auto *list = new QTreeWidget(&dialog);
    list->setHeaderLabels({text("unit1.sname"), text("unit1.sprocessid"), text("unit1.swindowtitle")});
    list->setRootIsDecorated(false);
    QList<platform::RunningProgram> programs = platform::userPrograms();
    // Case is ignored and the id breaks ties: "Bash" 20 and "bash" 7 come out with 7 first.
    std::sort(programs.begin(), programs.end(), [](const auto &a, const auto &b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.pid < b.pid;
    });
    QHash<QString, int> perName;
    for (const platform::RunningProgram &p : programs) {
        ++perName[p.name];
        auto *item = new QTreeWidgetItem(list, {p.name, QString::number(p.pid), p.title});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QTreeWidget::itemActivated, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(size);
    // OK with no row selected gives the same empty answer as cancelling.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return {};
    // A name that runs once is the program; of several, only the id says which one.
    const QString name = list->currentItem()->text(0);
    // With two "vim" rows, 310 and 415, choosing the second returns "415"; a single one returns
    // "vim".
    return perName.value(name) > 1 ? list->currentItem()->text(1) : name;
}

} // namespace quorvane
