#pragma once
// "Usuário: <nome>" with "Entrar" / "Sair", for the main window; hidden without accounts
// (in a status bar, the status bar with it).
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace accounts {

class SessionBar : public QWidget {
    Q_OBJECT
  public:
    explicit SessionBar(QWidget* parent = nullptr);
    QLabel* Label1;         // "Usuário: Ana Souza"
    QPushButton* Command1;  // "Entrar" or "Sair"
    void refresh();
};

}  // namespace accounts
