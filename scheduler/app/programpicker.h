#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace quorvane {

// Lists the user's running programs in a dialog of that size; the one chosen comes back as a "when a
// program ends" field takes it (its name, or its id where several run under that name), nothing when
// the user cancels.
QString pickRunningProgram(QWidget *parent, QSize size);

} // namespace quorvane
