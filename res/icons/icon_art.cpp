#include "icon_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace icons {
namespace {

// The picture is laid out on a 64 x 64 grid: a blue tile, a white index card
// on it, a large "A" on the card for the initial letter and three lines of
// text beside and below it for the expansions.
struct Scheme {
    QBrush tile;
    QColor card, tab, letter, lines;
};

Scheme scheme(Colours colours)
{
    if (colours == Colours::Standard16)
        return {QColor(0, 0, 128), QColor(255, 255, 255), QColor(255, 255, 0), QColor(128, 0, 0),
                QColor(128, 128, 128)};
    QLinearGradient fill(0, 4, 0, 60);
    fill.setColorAt(0, QColor(0x33, 0x77, 0xcc));
    fill.setColorAt(1, QColor(0x14, 0x3c, 0x7a));
    return {fill, QColor(0xfa, 0xfa, 0xf5), QColor(0xf2, 0xb1, 0x22), QColor(0xb8, 0x1e, 0x2b),
            QColor(0x55, 0x5f, 0x6d)};
}

void paintTile(QPainter& p, const Scheme& s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(s.tile);
    p.drawRoundedRect(QRectF(3, 3, 58, 58), 11, 11);
}

void paintCard(QPainter& p, const Scheme& s)
{
    p.setBrush(s.card);
    p.drawRoundedRect(QRectF(12, 10, 40, 44), 3.5, 3.5);
    // The card's tab, as on an index card box.
    p.setBrush(s.tab);
    p.drawRoundedRect(QRectF(36, 6, 14, 8), 2, 2);
}

void paintLetter(QPainter& p, const Scheme& s)
{
    // A bold "A" built from its outline, so no font is needed to draw it.
    QPainterPath a;
    a.moveTo(16, 38);
    a.lineTo(24.5, 14);
    a.lineTo(29.5, 14);
    a.lineTo(38, 38);
    a.lineTo(32.5, 38);
    a.lineTo(30.6, 32);
    a.lineTo(23.4, 32);
    a.lineTo(21.5, 38);
    a.closeSubpath();
    QPainterPath counter;
    counter.moveTo(24.8, 27.5);
    counter.lineTo(29.2, 27.5);
    counter.lineTo(27, 20.5);
    counter.closeSubpath();
    p.setBrush(s.letter);
    p.drawPath(a.subtracted(counter));
}

void paintTextLines(QPainter& p, const Scheme& s)
{
    p.setBrush(s.lines);
    p.drawRoundedRect(QRectF(40, 24, 8, 3.5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(40, 31, 8, 3.5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(16, 43, 32, 3.5), 1.5, 1.5);
}

} // namespace

QImage renderIcon(int width, int height, Colours colours)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, colours == Colours::Full);
    p.scale(width / 64.0, height / 64.0);
    const Scheme s = scheme(colours);
    paintTile(p, s);
    paintCard(p, s);
    paintLetter(p, s);
    paintTextLines(p, s);
    p.end();
    return image;
}

std::vector<IconImage> appIconImages()
{
    return {
        {0, 0, 4, renderIcon(64, 64, Colours::Standard16)},
        {640, 480, 4, renderIcon(32, 32, Colours::Standard16)},
        {640, 350, 4, renderIcon(32, 32, Colours::Standard16)},
        {1024, 768, 8, renderIcon(64, 64)},
        {640, 200, 1, renderIcon(32, 16, Colours::Standard16)},
    };
}

} // namespace icons
