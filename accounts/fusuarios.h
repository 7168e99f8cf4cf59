#pragma once
// "Usuários": the accounts, made, changed, disabled and reactivated (never deleted), a
// password reset, and the session's time limit. While no account exists it makes the first
// administrator, which turns accounts on.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <functional>

#include "platform/form.h"

class fusuarios : public platform::SingleForm<fusuarios, QWidget> {
    Q_OBJECT
  public:
    QLabel* Label0;       // what the window does now
    QTableWidget* List1;  // login, name, role, state, password set
    QLabel* Label1;       // "Usuário :"
    QLineEdit* Text1;
    QLabel* Label2;  // "Nome completo :"
    QLineEdit* Text2;
    QLabel* Label3;  // "Papel :"
    QComboBox* Combo1;
    QLabel* Label4;  // "Senha :"
    QLineEdit* Text3;
    QLabel* Label5;  // "Repita a senha :"
    QLineEdit* Text4;
    QLabel* Label6;  // "Encerrar a sessão após (minutos sem uso) :"
    QSpinBox* Spin1;
    QLabel* Label7;         // "Calculando a senha…", or why something was refused
    QPushButton* Command1;  // "Criar"
    QPushButton* Command2;  // "Salvar"
    QPushButton* Command3;  // "Desativar" / "Reativar"
    QPushButton* Command4;  // "Redefinir Senha"
    QPushButton* Command5;  // "Aplicar" (the time limit)
    QPushButton* Command6;  // "Fechar"

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    bool checking() const { return checking_; }
    void refresh();
    // Selects the row of a login (tests, and after a change).
    void select(const QString& login);

    static QString Titulo();
    static QString FirstText();

  protected:
    friend class platform::SingleForm<fusuarios, QWidget>;
    fusuarios();
    void Form_Load() override;

  private:
    QString selected() const;
    bool mayChange();
    void refuse(const QString& text);
    QString newPasswordRefusal(const QString& login);
    void hashTyped(const QString& typed, std::function<void(const QByteArray&)> apply);
    bool checking_ = false;
};
