#pragma once
// "Entrar": login and password of a person, checked off the window's thread; a password
// an administrator reset is replaced here before the session opens. The same window takes
// a signature's password again.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "platform/form.h"

class fentrar : public platform::SingleForm<fentrar, QWidget> {
    Q_OBJECT
  public:
    QLabel* Label0;         // what it is for
    QLabel* Label1;         // "Usuário :"
    QLineEdit* Text1;       // login
    QLabel* Label2;         // "Senha :"
    QLineEdit* Text2;       // password
    QLabel* Label3;         // "Nova senha :"
    QLineEdit* Text3;       // a new password, after a reset
    QLabel* Label4;         // "Repita a nova senha :"
    QLineEdit* Text4;       // the same again
    QLabel* Label6;         // "Comentário :"
    QLineEdit* Text5;       // a signature's comment, optional
    QLabel* Label5;         // "Verificando a senha…", or why it was refused
    QPushButton* Command1;  // "Ok"
    QPushButton* Command2;  // "Cancela"

    // A login for a session; `place` names what waits for it (empty: "Entrar").
    static void askLogin(const QString& place);
    // A signature's password: the session's login, typed again when `askLogin`.
    static void askSignature(
        const QString& meaning, const QString& sessionLogin, bool askLogin,
        std::function<void(const QString& login, const QString& comment)> done);

    void Command1_Click();
    void Command2_Click();
    // A password being checked or hashed: the window waits for it, and "Ok" does nothing.
    bool checking() const { return checking_; }

    static QString Titulo();
    static QString WrongText();
    static QString CheckingText();

  protected:
    friend class platform::SingleForm<fentrar, QWidget>;
    fentrar();
    void Form_Load() override;
    void Form_Unload() override;

  private:
    void setChecking(const QString& what);
    void checked(const QString& login, bool right);
    void newPasswordHashed(const QString& login, const QByteArray& hash);
    void refuse(const QString& text);
    void done(const QString& login);

    bool signing_ = false;
    bool newPassword_ = false;
    bool checking_ = false;
    bool answered_ = false;
    QString sessionLogin_;
    std::function<void(const QString&, const QString&)> signed_;
};
