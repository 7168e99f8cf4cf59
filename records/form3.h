#pragma once
// "Relatório Numérico": the loaded cycle as a text table; "Imprime" prints it.
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/form.h"
#include "platform/printer.h"

class Form3 : public platform::SingleForm<Form3> {
  public:
    QPlainTextEdit* Text1;
    QPushButton* Command2;  // "Ok"
    QPushButton* Command1;  // "Imprime"

    platform::PrintResult Command1_Click();
    void Command2_Click();

  protected:
    friend class platform::SingleForm<Form3>;
    Form3();
    void Form_Load() override;
};
