#pragma once
// "Escolhe Porta de Comunicação": COM1 or COM2. "OK" writes the choice into the
// configuration file and restarts the main window, whose start-up opens the port.
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/form.h"

class Form6 : public platform::SingleForm<Form6, QWidget> {
    Q_OBJECT
  public:
    QGroupBox* Frame1;
    QRadioButton* Option1;  // "COM1"
    QRadioButton* Option2;  // "COM2"
    QPushButton* Command1;  // "OK"
    QPushButton* Command2;  // "Cancela"

    void Command1_Click();
    void Command2_Click();

    // GravaConfig failed: the program goes on with the port it has.
    static QString PortUnchangedText(int port);
    static QString Titulo();

  protected:
    friend class platform::SingleForm<Form6, QWidget>;
    Form6();
    void Form_Load() override;
};

namespace setup {

// Closes the main window and loads it again, so that its start-up reads the
// configuration file and opens the port named there. The slot table, the records held
// by the logger and the cycles being recorded carry over. No exchange with a controller
// may be running.
void RestartMainWindow();

}  // namespace setup
