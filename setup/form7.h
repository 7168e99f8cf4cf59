#pragma once
// "Instalação de Equipamentos": model per slot, transducer scale and access password.
// Polling stops while it is open and resumes however it closes.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <utility>
#include <vector>

#include "platform/form.h"
#include "supervisor/models.h"

class Form7 : public platform::SingleForm<Form7, QWidget> {
    Q_OBJECT
  public:
    // Frame(1..6) per slot, Frame(7) "Escala Transdutor".
    QGroupBox* Frame(int n) const { return frames_[std::size_t(n - 1)]; }
    // Option1..Option50 by number.
    QRadioButton* Option(int n) const { return options_[std::size_t(n)]; }
    // The option button of a model code in a slot's frame.
    QRadioButton* option(int slot, int code) const;

    QRadioButton* Option31;  // "3 bar"
    QRadioButton* Option32;  // "5 bar"
    QLabel* Label10;
    QLineEdit* Text1;  // access password
    QLabel* Label11;
    QPushButton* Command1;  // "Ok"
    QPushButton* Command2;  // "Cancela"

    void Command1_Click();
    void Command2_Click();

    // Refusal of a password box that holds no 1 to 4 digit number.
    static QString WrongPasswordText();
    // GravaConfig failed: nothing of the dialog was applied.
    static QString InstallationUnchangedText();
    static QString Titulo();

  protected:
    friend class platform::SingleForm<Form7, QWidget>;
    Form7();
    void Form_Load() override;
    void Form_Unload() override;

  private:
    std::array<QGroupBox*, 7> frames_{};
    std::array<QRadioButton*, 51> options_{};
    // Per slot, the model code of each option button.
    std::array<std::vector<std::pair<ZUNO1::Integer, QRadioButton*>>, 6> choices_;
};
