#pragma once

#include <Qt>

class QComboBox;

namespace quorvane {

// Marks a row of a combo box's list as a separator (true). Not Qt's own separator marker, which would
// also draw the row as a line.
inline constexpr int kSeparatorRole = Qt::UserRole + 1;

// A screen reader hears the list of box without its separator rows (kSeparatorRole): they are
// separators, not items to choose.
void hideSeparatorsFromScreenReaders(QComboBox *box);

} // namespace quorvane
