/*
 * Helpers that name, title and size the fixed windows and their controls. fixToLayout reads the
 * size hint the window's layout gives, so it is called after the controls are in the layout.
 */
#include "platform/widgets.h"

#include <QLayout>
#include <algorithm>

namespace platform {

void setUpFixedWindow(QWidget* w, const QString& name, const QString& title) {
    w->setObjectName(name);
    w->setWindowTitle(title);
    w->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

void fixToLayout(QWidget* w, int minWidth) {
    const QSize hint = w->sizeHint();
    const int width = std::max(minWidth, hint.width());
    // A label that wraps takes the height its width asks for.
    w->setFixedSize(width, w->hasHeightForWidth() ? w->heightForWidth(width) : hint.height());
    // activate places the controls now rather than on a later event, so their positions can be
    // read at once.
    if (QLayout* layout = w->layout()) layout->activate();
}

QFont scaledFont(QFont font, double factor, bool bold) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    fitButton(b);
    return b;
}

void fitButton(QPushButton* b) {
    // A caption 100 pixels wide gives a minimum of 132 x 32; one 60 pixels wide gives 112 x 32.
    b->setMinimumSize(std::max(112, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 32), 32);
}

}  // namespace platform
