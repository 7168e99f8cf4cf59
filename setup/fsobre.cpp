#include "setup/fsobre.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace {

const QString kLedProgId = QStringLiteral("VantaLEDCtl.VantaLed");
constexpr int kLedWidth = 2400;  // twips, as fitted to "R 2.55"
constexpr int kLedHeight = 683;

// One cell: a pressure gauge whose needle goes once round in 16 steps while a drop of
// steam rises beside it.
void drawCell(QPainter& p, int cell, int size) {
    const QPointF centre(size / 2.0, size / 2.0 + 1);
    const double r = size / 2.0 - 3;
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.setBrush(QColor(235, 240, 245));
    p.drawEllipse(centre, r, r);
    // Scale marks every 45 degrees, red zone at the top right.
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        const QPointF dir(std::cos(a), std::sin(a));
        p.setPen(QPen(i == 7 ? QColor(200, 30, 30) : QColor(60, 60, 70), 1.2));
        p.drawLine(centre + dir * (r - 4), centre + dir * (r - 1));
    }
    const double angle = -std::numbers::pi / 2 + cell * 2 * std::numbers::pi / fsobre::kCells;
    const QPointF tip = centre + QPointF(std::cos(angle), std::sin(angle)) * (r - 4);
    p.setPen(QPen(QColor(190, 20, 20), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 50));
    p.drawEllipse(centre, 2.5, 2.5);

    // The drop climbs from the bottom of the cell to its top over the 16 steps.
    const double y = size - 5 - (size - 10) * cell / double(fsobre::kCells - 1);
    QPainterPath drop;
    drop.moveTo(size - 5, y - 4);
    drop.quadTo(size - 1, y + 1, size - 5, y + 3);
    drop.quadTo(size - 9, y + 1, size - 5, y - 4);
    p.setBrush(QColor(70, 140, 220, 200));
    p.drawPath(drop);
}

}  // namespace

QPixmap fsobre::AnimationStrip() {
    static const QPixmap strip = [] {
        QPixmap pm(kStripWidth, kStripHeight);
        pm.fill(Qt::white);
        QPainter p(&pm);
        const int cell = kStripWidth / kCells;
        for (int i = 0; i < kCells; ++i) {
            p.save();
            p.translate(i * cell, 0);
            p.setClipRect(0, 0, cell, kStripHeight);
            drawCell(p, i, cell);
            p.restore();
        }
        return pm;
    }();
    return strip;
}

fsobre::fsobre() : PicClip2(AnimationStrip(), kCells, 1) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAccessibleName(QStringLiteral("Sobre"));  // no caption to read: named by its menu item
    setAutoFillBackground(true);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // No title bar: the frame is the window's only edge.
    Frame1->setStyleSheet(QStringLiteral(
        "QGroupBox#Frame1 { border: 2px groove #9A9A9A; border-radius: 3px; margin-top: 0; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(Frame1);

    Image2 = new QLabel(Frame1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setFixedSize(PicClip2.CellWidth(), PicClip2.CellHeight());
    Label7 = new QLabel(QStringLiteral("Programa Gerenciador de Controladores Novembro de 2004"),
                        Frame1);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    Label7->setFixedWidth(300);
    {
        QFont f = Label7->font();
        f.setBold(true);
        Label7->setFont(f);
    }
    Label6 = new QLabel(Frame1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label5 = new QLabel(Frame1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setAutoFillBackground(true);
    Label5->setStyleSheet(QStringLiteral("background: white;"));
    Label5->setFixedHeight(4);
    Command2 = new QPushButton(QStringLiteral("Ok"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setDefault(true);

    auto* grid = new QGridLayout(Frame1);
    grid->setHorizontalSpacing(12);
    grid->addWidget(Image2, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Label7, 0, 1, 1, 2);
    grid->addWidget(Label6, 1, 1, 1, 2);
    grid->addWidget(Label5, 2, 0, 1, 3);

    VantaLed1 = platform::CreateObject(kLedProgId, Frame1);
    auto* bottom = new QHBoxLayout;
    if (VantaLed1) {
        // Saved properties of the window's definition; the first resize paints.
        VantaLed1->readProperties({{QStringLiteral("Text"), QStringLiteral("R 2.55")},
                                   {QStringLiteral("AutoResize"), true}});
        VantaLed1->setExtent(QSize(kLedWidth, kLedHeight));
        QWidget* led = VantaLed1->widget();
        led->setObjectName(QStringLiteral("VantaLed1"));
        led->setAccessibleDescription(QStringLiteral("Versão"));
        bottom->addWidget(led, 0, Qt::AlignVCenter);
    }
    bottom->addStretch(1);
    bottom->addWidget(Command2, 0, Qt::AlignBottom);
    grid->addLayout(bottom, 3, 0, 1, 3);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    Timer1.setInterval(150);
    connect(&Timer1, &QTimer::timeout, this, &fsobre::Timer1_Timer);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
}

void fsobre::Form_Load() {
    adjustSize();
    platform::centreOnScreen(this);
    showCell(counter_);
    Label6->setText(QStringLiteral("Sistema de Supervisão"));
    Timer1.start();
}

void fsobre::showCell(int cell) {
    shownCell_ = cell;
    Image2->setPixmap(PicClip2.GraphicCell(cell));
}

void fsobre::Timer1_Timer() {
    // Cell k on the k-th tick: 0 again on the sixteenth, every 2.4 s.
    counter_ = uint16_t((counter_ + 1) % kCells);
    showCell(counter_);
}

void fsobre::keyPressEvent(QKeyEvent* e) {
    // Every key that gives a character, Esc and Backspace among them; Shift, arrows and
    // function keys give none.
    if (!e->text().isEmpty()) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}
