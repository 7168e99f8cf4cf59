#pragma once
// What the laid-out windows (display windows, preset panels) share: the fixed-size
// window around a layout, and its labels and buttons under their control names.
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace platform {

// A window of its own with a title bar, a close and a minimise button, and no resizing.
void setUpFixedWindow(QWidget* w, const QString& name, const QString& title);
// Fixes the window at the size its layout asks for, at least minWidth pixels wide, and
// places its controls at once.
void fixToLayout(QWidget* w, int minWidth = 0);

QFont scaledFont(QFont font, double factor, bool bold = true);
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text = {});
// Never the default button; sized by fitButton.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption);
// At least 112 x 32 pixels, and 32 pixels wider than its caption in its own font.
void fitButton(QPushButton* b);

}  // namespace platform
