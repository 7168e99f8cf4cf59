#pragma once
// "Seleção de Arquivo de Relatório": picks a data file of DataPath; "Ok" loads it into
// the report buffers and shows the report chosen by ReportKind.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <array>

#include "platform/form.h"

class Form13 : public platform::SingleForm<Form13> {
  public:
    static QString label2Text();

    QListWidget* File1;
    QLabel* Label2;
    QPushButton* Command2;  // "Cancela"
    QPushButton* Command1;  // "Ok"
    QLabel* Label3;         // "Por Favor Aguarde !"
    QLabel* Label1;         // chosen path
    // Beside the list, of the selected file: what its header and the audit trail say.
    QLabel* FileModel;
    QLabel* FileSlot;
    QLabel* FileStart;
    QLabel* FileOutcome;
    QLabel* FileVerdict;
    std::array<QLabel*, 5> FileCaption;  // "Modelo :" ... left of each
    // The selected file is read once the selection rests (keys held down read nothing).
    QTimer FileTimer;
    void FileTimer_Timer();

    // The data files of DataPath, sorted by name; the selection is kept by name.
    void refreshList();
    // Selects a listed file by name; false when it is not listed.
    bool select(const QString& fileName);
    // The selected file: the item selected, current or not (a screen reader selects
    // without moving the current item).
    QString selectedName() const;

    void File1_Click();
    void Command1_Click();
    void Command2_Click();

  protected:
    friend class platform::SingleForm<Form13>;
    Form13();
    void Form_Load() override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // "Ok" is loading a file and building its windows, which lets events run.
    bool busy_ = false;
};

namespace records {
// After a load: every open report window is built anew from the buffers (the pressure
// graph closes for a cycle that has none), then the report of kind (0 graphic,
// 1 numeric) is shown in front. So no window, second graph or printout mixes two files.
void OpenReports(int kind);
}  // namespace records
