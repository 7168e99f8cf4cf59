#pragma once
// "Relatórios": the loaded cycle as curves. Form11 draws the temperatures, Form12 the
// pressures (or the humidity); both share one window with its chart and buttons, and a
// band below with what the audit trail says of the file.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/form.h"
#include "platform/graph.h"
#include "platform/printer.h"
#include "records/reports.h"
#include "records/signing.h"
#include "records/trailpanel.h"

namespace records {

class GraphWindow : public QWidget {
  public:
    platform::Graph* Graph1 = nullptr;
    QPushButton* Command2 = nullptr;  // "Cancela"
    QPushButton* Command3 = nullptr;  // "Próximo" / "Anterior"
    QPushButton* Command1 = nullptr;  // "Imprime"
    TrailPanel* Trail = nullptr;
    SignButtons* Sign = nullptr;  // below the band, with accounts only

    // The file this window was built from.
    const ReportSource& source() const { return source_; }

  protected:
    GraphWindow() = default;
    // Controls of the window: a chart of numSets series width twips wide.
    void build(int numSets, int chartWidth, const QString& title, const QString& next);
    // Chart set-up shared by both windows: the trail, data reset, drawing off, points,
    // spacing.
    void beginChart();
    // Spans the trail says the controller did not answer, shaded and named.
    void putSilences();
    // A title prefix, the slot, the joint and the date as dd/mm/yy hh:mm; the title is
    // left as it was when the date cannot be read.
    void putTitle(const QString& prefix, const QString& joint);
    // Value i (from 0) of record k as point k + 1 of a series; a value the file could
    // not give is left out.
    void putValue(int set, int k, int i, double value);
    // Prints this window, and first the temperature graph when withTemperature: pages
    // named and marked from this window's own file.
    platform::PrintResult print(bool withTemperature);

    ReportSource source_;
};

// Unloads Form11 and Form12.
void CloseGraphs();

}  // namespace records

class Form11 : public platform::SingleForm<Form11, records::GraphWindow> {
  public:
    QLabel* Label1 = nullptr;    // "Numero de Lote :"
    QLineEdit* Text1 = nullptr;  // lot, shown and printed only

    platform::PrintResult Command1_Click();
    void Command2_Click();
    void Command3_Click();

  protected:
    friend class platform::SingleForm<Form11, records::GraphWindow>;
    Form11();
    void Form_Load() override;
};

class Form12 : public platform::SingleForm<Form12, records::GraphWindow> {
  public:
    platform::PrintResult Command1_Click();
    void Command2_Click();
    void Command3_Click();

  protected:
    friend class platform::SingleForm<Form12, records::GraphWindow>;
    Form12();
    void Form_Load() override;
};
