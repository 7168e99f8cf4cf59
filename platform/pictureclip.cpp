/*
 * Cuts single cells out of a picture laid out as an equal grid.
 */
#include "platform/pictureclip.h"

namespace platform {

PictureClip::PictureClip(QPixmap picture, int cols, int rows) : picture_(std::move(picture)) {
    setCols(cols);
    setRows(rows);
}

QPixmap PictureClip::GraphicCell(int index) const {
    if (picture_.isNull() || index < 0 || index >= CellCount()) return {};
    const int w = CellWidth(), h = CellHeight();
    // Index 5 with 4 columns: column 1, row 1.
    return picture_.copy((index % cols_) * w, (index / cols_) * h, w, h);
}

}  // namespace platform
