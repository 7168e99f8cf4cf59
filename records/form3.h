#pragma once
// "Relatório Numérico": the loaded cycle as a text table; "Imprime" prints it and
// "Exporta CSV" saves it for a spreadsheet. What the audit trail says of the file stands
// in a band below.
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/form.h"
#include "platform/printer.h"
#include "records/reports.h"
#include "records/signing.h"
#include "records/trailpanel.h"

class Form3 : public platform::SingleForm<Form3> {
  public:
    QPlainTextEdit* Text1;
    QPushButton* Command2;  // "Ok"
    QPushButton* Command1;  // "Imprime"
    QPushButton* Command3;  // "Exporta CSV"
    records::TrailPanel* Trail;
    records::SignButtons* Sign;  // left of the buttons' row
    QPlainTextEdit* Summary;     // the cycle summary, below the trail's band

    platform::PrintResult Command1_Click();
    void Command2_Click();
    bool Command3_Click();

    // The file this window was built from.
    const records::ReportSource& source() const { return source_; }

  protected:
    friend class platform::SingleForm<Form3>;
    Form3();
    void Form_Load() override;

  private:
    void markRows();

    records::ReportSource source_;
    QString text_;     // as built and shown
    QString summary_;  // likewise; heads the first printed page
};
