#pragma once
// The about box: program name, an animation cut from an image strip, and the version
// mark on an LED panel of the VANTA-LED library.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "platform/component.h"
#include "platform/form.h"
#include "platform/pictureclip.h"

class fsobre : public platform::SingleForm<fsobre, QWidget> {
    Q_OBJECT
  public:
    static constexpr int kCells = 16;
    static constexpr int kStripWidth = 579;
    static constexpr int kStripHeight = 36;

    QGroupBox* Frame1;
    QLabel* Image2;  // current animation cell
    platform::PictureClip PicClip2;
    QLabel* Label7;
    QLabel* Label6;
    QLabel* Label5;
    std::unique_ptr<platform::Control> VantaLed1;  // null when the library is missing
    QPushButton* Command2;                         // "Ok"
    QTimer Timer1;                                 // animation, 150 ms

    void Timer1_Timer();
    // Cell shown in Image2.
    int shownCell() const { return shownCell_; }

    // The 16 cells of the animation in one strip, drawn once.
    static QPixmap AnimationStrip();

  protected:
    friend class platform::SingleForm<fsobre, QWidget>;
    fsobre();
    void Form_Load() override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void showCell(int cell);

    uint16_t counter_ = 0;
    int shownCell_ = -1;
};
