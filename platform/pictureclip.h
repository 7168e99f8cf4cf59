#pragma once
// Image strip: one picture cut into Rows x Cols equal cells, numbered row by row from
// the top left. A cell is Width / Cols wide and Height / Rows high (whole pixels); what
// is left over at the right or bottom edge belongs to no cell.
#include <QPixmap>

namespace platform {

class PictureClip {
  public:
    PictureClip() = default;
    PictureClip(QPixmap picture, int cols, int rows = 1);

    void setPicture(QPixmap picture) { picture_ = std::move(picture); }
    const QPixmap& Picture() const { return picture_; }
    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    void setCols(int cols) { cols_ = cols < 1 ? 1 : cols; }
    void setRows(int rows) { rows_ = rows < 1 ? 1 : rows; }

    int CellWidth() const { return picture_.width() / cols_; }
    int CellHeight() const { return picture_.height() / rows_; }
    int CellCount() const { return cols_ * rows_; }
    // Cell number index; a null picture outside 0..CellCount() - 1.
    QPixmap GraphicCell(int index) const;

  private:
    QPixmap picture_;
    int cols_ = 1;
    int rows_ = 1;
};

}  // namespace platform
