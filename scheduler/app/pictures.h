#pragma once

#include <QPixmap>

// quorvane's own pictures, drawn rather than shipped: a clock face with a power symbol.
QPixmap clockPowerPicture(int size);
