#pragma once
// A box for a password: its text hidden, its caption its buddy and its description.
#include <QLabel>
#include <QLineEdit>

namespace accounts {

inline QLineEdit* SecretBox(QWidget* parent, QLabel* caption) {
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setAccessibleDescription(caption->text());
    caption->setBuddy(box);
    return box;
}

}  // namespace accounts
