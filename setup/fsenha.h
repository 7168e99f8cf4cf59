#pragma once
// "Nova Senha": an installation still on the factory password is asked for its own, typed
// twice, as the installation window's password box takes it (1 to 4 digits). "Cancela"
// keeps the factory password; the next start asks again.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/form.h"

class fsenha : public platform::SingleForm<fsenha, QWidget> {
    Q_OBJECT
  public:
    QLabel* Label1;         // why
    QLabel* Label2;         // "Nova senha :"
    QLineEdit* Text1;       // new password
    QLabel* Label3;         // "Repita a senha :"
    QLineEdit* Text2;       // the same again
    QPushButton* Command1;  // "Ok"
    QPushButton* Command2;  // "Cancela"

    // True when the new password was stored.
    bool Command1_Click();
    void Command2_Click();

    static QString Titulo();
    static QString ReasonText();
    static QString WrongText();     // not 1 to 4 digits
    static QString MismatchText();  // the two differ
    static QString FactoryText();   // the factory password again

  protected:
    friend class platform::SingleForm<fsenha, QWidget>;
    fsenha();
    void Form_Load() override;
};
