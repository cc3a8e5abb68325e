/*
 * Draws the face and ticks, then the symbol over them, on a grid of 48 units scaled to the
 * requested size.
 */
#include "clockpicture.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

QPixmap clockPowerPicture(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined; this keeps the corners clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 96 a unit is 2 pixels and the face 88 wide.
    const qreal unit = size / 48.0;
    const QRectF face(2 * unit, 2 * unit, 44 * unit, 44 * unit);
    p.setPen(QPen(QColor(40, 70, 120), 3 * unit));
    p.setBrush(QColor(235, 242, 252));
    p.drawEllipse(face);
    // hour ticks
    p.setPen(QPen(QColor(40, 70, 120), 2 * unit, Qt::SolidLine, Qt::RoundCap));
    p.translate(24 * unit, 24 * unit);
    for (int i = 0; i < 12; ++i) {
        p.drawLine(QPointF(0, -19 * unit), QPointF(0, -16 * unit));
        // Twelve turns of 30 degrees bring the axes back upright for the symbol.
        p.rotate(30);
    }
    // the power symbol in place of the hands
    p.setPen(QPen(QColor(200, 50, 40), 3.2 * unit, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(-10 * unit, -10 * unit, 20 * unit, 20 * unit);
    p.drawArc(ring, 120 * 16, -240 * 16);
    p.drawLine(QPointF(0, -13 * unit), QPointF(0, -2 * unit));
    return pixmap;
}

} // namespace quorvane
