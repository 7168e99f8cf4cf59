/*
 * Draws dot-matrix LED images. Each glyph in kFont is seven rows of '#' (lit) and '.' (unlit)
 * characters. makeGlyphStrip places every glyph side by side in table order, one dot cell per
 * kDotPitch pixels, and this strip is the source VantaLed copies slices from by the offsets its
 * BuildCharMap computes in the same order. makeBlankColumn and makeBadge use the same drawDot on a
 * grid-coloured image. glyphStrip and blankColumn build their pixmaps once and keep them for the
 * process.
 */
#include "ledcontrol/glyphs.h"

#include <cstring>

namespace vantaled {

namespace {

// clang-format off
constexpr Glyph kFont[] = {
    {'A', {"..##..", ".#..#.", "#....#", "#....#", "######", "#....#", "#....#"}},
    {'B', {"#####.", "#....#", "#....#", "#####.", "#....#", "#....#", "#####."}},
    {'C', {".####.", "#....#", "#.....", "#.....", "#.....", "#....#", ".####."}},
    {'D', {"####..", "#...#.", "#....#", "#....#", "#....#", "#...#.", "####.."}},
    {'E', {"######", "#.....", "#.....", "#####.", "#.....", "#.....", "######"}},
    {'F', {"######", "#.....", "#.....", "#####.", "#.....", "#.....", "#....."}},
    {'G', {".####.", "#....#", "#.....", "#..###", "#....#", "#....#", ".####."}},
    {'H', {"#....#", "#....#", "#....#", "######", "#....#", "#....#", "#....#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..####", "....#.", "....#.", "....#.", "#...#.", "#...#.", ".###.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#.....", "#.....", "#.....", "#.....", "#.....", "#.....", "######"}},
    {'M', {"#....#", "##..##", "#.##.#", "#.##.#", "#....#", "#....#", "#....#"}},
    {'N', {"#....#", "##...#", "#.#..#", "#..#.#", "#...##", "#....#", "#....#"}},
    {'O', {".####.", "#....#", "#....#", "#....#", "#....#", "#....#", ".####."}},
    {'P', {"#####.", "#....#", "#....#", "#####.", "#.....", "#.....", "#....."}},
    {'Q', {".####.", "#....#", "#....#", "#....#", "#..#.#", "#...#.", ".###.#"}},
    {'R', {"#####.", "#....#", "#....#", "#####.", "#..#..", "#...#.", "#....#"}},
    {'S', {".####.", "#....#", "#.....", ".####.", ".....#", "#....#", ".####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#....#", "#....#", "#....#", "#....#", "#....#", "#....#", ".####."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#.......#", "#.......#", "#...#...#", "#...#...#", "#...#...#", ".#.#.#.#.", "..#...#.."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'1', {"#", "#", "#", "#", "#", "#", "#"}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {'-', {"....", "....", "....", "####", "....", "....", "...."}},
};
// clang-format on

const QColor kGrid(0x0c, 0x0f, 0x0c);
// The colour of a dot that is off. Lit dots take their colours from litColours.
const QColor kUnlit(0x26, 0x2d, 0x26);

struct DotColours {
    QColor edge;
    QColor core;
};

// LedColour::Orange gets the orange pair, and any other value gets the green pair.
DotColours litColours(LedColour colour) {
    if (colour == LedColour::Orange) return {QColor(0xff, 0x8a, 0x00), QColor(0xff, 0xd8, 0x90)};
    return {QColor(0x2f, 0xd1, 0x2f), QColor(0xb8, 0xff, 0xa0)};
}

// Blends each channel linearly: t = 0 gives a, and t = 1 gives b. The result is opaque whatever
// the inputs' alpha.
QColor mix(const QColor& a, const QColor& b, float t) {
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t,
                            a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

// One dot in the cell whose top left is (x, y): (pitch - 1) pixels square with softened
// corners, the last row and column of the cell left as grid. Clipped to the image.
void drawDot(QImage& img, int x, int y, int pitch, bool lit, LedColour colour) {
    // With pitch 4 a dot is 3 by 3 pixels with no softened corners, since that needs size 4 or
    // more. A lit dot then has only its centre pixel (1,1) in the core colour and the other eight
    // in the edge colour.
    const int size = pitch - 1;
    const DotColours c = litColours(colour);
    const QColor body = lit ? c.edge : kUnlit;
    // Corners sit 60% of the way from the dot's body colour towards the grid, which rounds off
    // dots of 4 pixels or more.
    const QColor corner = mix(body, kGrid, 0.6f);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const int px = x + i, py = y + j;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
            const bool edgeI = i == 0 || i == size - 1, edgeJ = j == 0 || j == size - 1;
            QColor col = body;
            if (size >= 4 && edgeI && edgeJ)
                col = corner;
            else if (lit && !edgeI && !edgeJ)
                col = c.core;
            img.setPixelColor(px, py, col);
        }
    }
}

// Every pixel that no dot covers keeps this grid colour, including the spacing row and column of
// each cell.
QImage gridImage(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(kGrid);
    return img;
}

}  // namespace

// Takes the length of the first row, so every row of a glyph must be as long as the first. 'W' has
// 9 columns and '1' has 1.
int Glyph::columns() const {
    return int(std::strlen(rows[0]));
}

std::span<const Glyph> glyphFont() {
    return kFont;
}

// A linear search of the table. Characters without a glyph, such as lowercase letters or a space,
// give null.
const Glyph* glyphOf(char ch) {
    for (const Glyph& g : kFont)
        if (g.ch == ch) return &g;
    return nullptr;
}

QImage makeGlyphStrip(LedColour colour) {
    // The strip's width depends on the colour, and both widths must hold every glyph laid out
    // below.
    const int width = colour == LedColour::Orange ? kOrangeStripWidth : kGreenStripWidth;
    QImage img = gridImage({width, kStripHeight});
    // Unlit dots everywhere, including the partial row at the bottom that meets the
    // dot rows of the blank column when a character is placed 5 pixels down.
    for (int y = 0; y < kStripHeight; y += kDotPitch)
        for (int x = 0; x < width; x += kDotPitch) drawDot(img, x, y, kDotPitch, false, colour);
    // Each glyph's dots start one cell right of its left edge, at (col + 1) * kDotPitch, so an
    // unlit column separates neighbours. left then moves on by the glyph's width().
    int left = 0;
    for (const Glyph& g : kFont) {
        for (int row = 0; row < kGlyphRows; ++row)
            for (int col = 0; col < g.columns(); ++col)
                if (g.rows[row][col] == '#')
                    drawDot(img, left + (col + 1) * kDotPitch, row * kDotPitch, kDotPitch, true,
                            colour);
        left += g.width();
    }
    return img;
}

// Only whole cells get a dot, so a bottom remainder shorter than kDotPitch stays grid-coloured.
QImage makeBlankColumn() {
    QImage img = gridImage({kBlankColumnWidth, kBlankColumnHeight});
    for (int y = 0; y + kDotPitch <= kBlankColumnHeight; y += kDotPitch)
        drawDot(img, 0, y, kDotPitch, false, LedColour::Green);
    return img;
}

// Centres text on a grid of as many whole cells as fit. For "LED" at 94 by 84 with pitch 4 there
// are 23 by 21 cells. The text takes 7+7+7-1 = 20 columns, so col0 = 1 and row0 = 7, and the grid
// is inset by offX = 2 and offY = 1 pixels.
QImage makeBadge(QSize size, const QString& text, int pitch, LedColour colour) {
    QImage img = gridImage(size);
    const int cols = size.width() / pitch, rows = size.height() / pitch;
    int textCols = 0;
    for (QChar ch : text)
        if (const Glyph* g = glyphOf(char(ch.toLatin1()))) textCols += g->columns() + 1;
    // Drops the gap counted after the last glyph. Text with no known glyph leaves -1 here, and
    // nothing is lit.
    textCols -= 1;
    const int col0 = (cols - textCols) / 2, row0 = (rows - kGlyphRows) / 2;
    const int offX = (size.width() - cols * pitch) / 2 + 1,
              offY = (size.height() - rows * pitch) / 2 + 1;
    QVector<bool> lit(cols * rows, false);
    int c = col0;
    for (QChar ch : text) {
        const Glyph* g = glyphOf(char(ch.toLatin1()));
        if (!g) continue;
        for (int row = 0; row < kGlyphRows; ++row)
            for (int col = 0; col < g->columns(); ++col) {
                const int x = c + col, y = row0 + row;
                // Dots that fall outside the grid are dropped, so text wider than the badge is cut
                // at both sides.
                if (g->rows[row][col] == '#' && x >= 0 && x < cols && y >= 0 && y < rows)
                    lit[y * cols + x] = true;
            }
        c += g->columns() + 1;
    }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            drawDot(img, offX + x * pitch, offY + y * pitch, pitch, lit[y * cols + x], colour);
    return img;
}

const QPixmap& glyphStrip(LedColour colour) {
    // Kept for the life of the process: no destruction after the application is gone.
    static const QPixmap* green = new QPixmap(QPixmap::fromImage(makeGlyphStrip(LedColour::Green)));
    static const QPixmap* orange =
        new QPixmap(QPixmap::fromImage(makeGlyphStrip(LedColour::Orange)));
    // Both strips are built on the first call, whichever colour is asked for, since both statics
    // are initialised the first time control passes through.
    return colour == LedColour::Orange ? *orange : *green;
}

const QPixmap& blankColumn() {
    static const QPixmap* col = new QPixmap(QPixmap::fromImage(makeBlankColumn()));
    return *col;
}

}  // namespace vantaled
