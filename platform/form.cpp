/*
 * Sets window geometry in twips and places windows within the primary screen's free area.
 */
#include "platform/form.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

void setTwipsGeometry(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(px(left), px(top), px(width), px(height));
}

// Without a primary screen a 1024 by 768 area at the origin is used.
static QRect available() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// With a free area 1000 wide at left 0, a frame 400 wide and fraction 0.5, the left edge goes to 0
// + 600 × 0.5 = 300.
void placeOnScreen(QWidget* w, double fraction) {
    const QRect a = available();
    const QSize size = w->frameGeometry().size();
    w->move(a.left() + int((a.width() - size.width()) * fraction),
            a.top() + int((a.height() - size.height()) * fraction));
}

QSize screenTwips() {
    const QRect a = available();
    return {twips(a.width()), twips(a.height())};
}

void bringForward(QWidget* w) {
    // Only the minimised flag is cleared, so a maximised window comes back maximised.
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace platform
