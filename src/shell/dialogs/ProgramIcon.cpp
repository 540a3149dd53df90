/*
 * Paints the program icon with vector shapes in a 32-unit square that the painter's scale maps to
 * the wanted pixels. ProgramIcon asks DrawProgramIcon for one image per listed size; that prepares
 * a transparent image and hands the scaled painter to DrawSmall or DrawLarge, which share DrawCase
 * for the shaded boxes. Later shapes cover earlier ones, so the order of the drawing calls
 * matters.
 */
#include "shell/dialogs/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vemlo {

namespace {

// Drawn on a grid of 32 units, whatever the size.
constexpr qreal GRID = 32;

const QColor CASE_LIGHT(0xD8, 0xD6, 0xCC);
const QColor CASE_DARK(0x8A, 0x88, 0x80);
const QColor OUTLINE(0x30, 0x30, 0x34);
const QColor SCREEN(0x10, 0x18, 0x28);
const QColor PROMPT(0xB8, 0xC8, 0xB8);
const QColor LIGHT(0x30, 0xD0, 0x50);

void DrawCase(QPainter& p, const QRectF& r, qreal radius, qreal line) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, CASE_LIGHT);
    shade.setColorAt(1, CASE_DARK);
    p.setPen(QPen(OUTLINE, line));
    p.setBrush(shade);
    p.drawRoundedRect(r, radius, radius);
}

void DrawLarge(QPainter& p) {
    const qreal line = 0.8;
    // The monitor and its screen with "C>" and the cursor.
    DrawCase(p, QRectF(3, 1.5, 26, 19.5), 2, line);
    p.setPen(QPen(OUTLINE, line * 0.75));
    p.setBrush(SCREEN);
    p.drawRoundedRect(QRectF(5.5, 4, 21, 14), 1, 1);
    p.setPen(QPen(PROMPT, 1.1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath c;
    c.moveTo(11, 7.5);
    c.lineTo(8.5, 7.5);
    c.lineTo(8.5, 11);
    c.lineTo(11, 11);
    p.drawPath(c);
    QPainterPath angle;
    angle.moveTo(12.5, 7.5);
    angle.lineTo(14.5, 9.25);
    angle.lineTo(12.5, 11);
    p.drawPath(angle);
    p.fillRect(QRectF(16, 10.2, 3, 1), PROMPT);
    // The neck, then the system unit with its floppy slot and light.
    p.fillRect(QRectF(13, 21, 6, 1.5), CASE_DARK);
    DrawCase(p, QRectF(1.5, 22.5, 29, 8), 1.5, line);
    p.fillRect(QRectF(5, 25.5, 11, 1.4), OUTLINE);
    p.setPen(Qt::NoPen);
    p.setBrush(LIGHT);
    p.drawEllipse(QPointF(26, 26.2), 1.2, 1.2);
}

void DrawSmall(QPainter& p) {
    // Twice the line of DrawLarge: at 16 pixels the scale is 0.5, so 1.6 units come out 0.8 pixel
    // wide, where 0.8 units would leave 0.4.
    const qreal line = 1.6;
    DrawCase(p, QRectF(3, 1.5, 26, 20), 2.5, line);
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(7, 5.5, 18, 12), SCREEN);
    p.fillRect(QRectF(10, 12.5, 6, 2.5), PROMPT); // the cursor alone
    DrawCase(p, QRectF(1.5, 22.5, 29, 8), 2, line);
    p.fillRect(QRectF(5, 25.5, 12, 2.2), OUTLINE);
}

} // namespace

QImage DrawProgramIcon(int id, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the ground must be cleared before anything is
    // blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // GRID is a qreal, so 16 / GRID gives 0.5 and not an integer 0.
    painter.scale(size / GRID, size / GRID);
    if (id == ICON_SMALL)
        DrawSmall(painter);
    else
        DrawLarge(painter);
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : ICON_SIZES)
        icon.addPixmap(QPixmap::fromImage(
            DrawProgramIcon(size <= ICON_SMALL_UP_TO ? ICON_SMALL : ICON_LARGE, size)));
    return icon;
}

} // namespace vemlo
