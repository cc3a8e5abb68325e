#pragma once

#include <QPixmap>

namespace quorvane {

// quorvane's own pictures, drawn rather than shipped: a clock face with a power symbol.
QPixmap clockPowerPicture(int size);

} // namespace quorvane
