#pragma once
// The access password window and the notice shown after a wrong password.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/form.h"

class form21 final : public platform::SingleForm<form21> {
    Q_OBJECT
  public:
    static constexpr int kTimeoutMs = 60000;
    // Longest digit string a double holds exactly.
    static constexpr int kMaxDigits = 15;

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command2;  // "Ok"
    QPushButton* Command1;  // "Cancela"
    QTimer Timer1;

    void Command2_Click();
    void Command1_Click();
    void Timer1_Timer();

    // The number an entry stands for; NaN (equal to no password) for text that is not a
    // plain digit string or has more significant digits than a double holds.
    static double entryValue(const QString& text);

  protected:
    friend class platform::SingleForm<form21>;
    form21();
    void Form_Load() override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class Form28 final : public platform::SingleForm<Form28> {
    Q_OBJECT
  public:
    static constexpr int kLifeMs = 2000;

    QLabel* Label1;
    QTimer Timer1;

    void Timer1_Timer();
    // Shows the notice for its 2 s, counted again from now when it is already shown.
    static void showGate();

  protected:
    friend class platform::SingleForm<Form28>;
    Form28();
    void Form_Load() override;
};
