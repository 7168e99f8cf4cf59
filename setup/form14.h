#pragma once
// "Ajuda do Programa Gerenciador de Autoclaves": six paragraphs of operating notes.
#include <QLabel>
#include <QPushButton>
#include <array>

#include "platform/form.h"

class Form14 : public platform::SingleForm<Form14, QWidget> {
    Q_OBJECT
  public:
    // Label1..Label6, one paragraph each, top to bottom.
    std::array<QLabel*, 6> Label{};
    QPushButton* Command1;  // "Ok"

    // Paragraph 1..6 as shown, first-line indent included.
    static QString Paragrafo(int n);

  protected:
    friend class platform::SingleForm<Form14, QWidget>;
    Form14();
    void Form_Load() override;
};
