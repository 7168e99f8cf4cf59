#pragma once
// The main window: one row per controller slot, the menus, the serial port and the
// poll and minute timers.
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <vector>

#include "platform/comm.h"
#include "platform/form.h"

class QAction;
class QMenu;

class Form1 : public platform::SingleForm<Form1, QMainWindow> {
    Q_OBJECT
  public:
    static constexpr int kReplyThreshold = 34;

    // Controls, under their own names.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label8;
    QLabel* Label9;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QPushButton* Command7;
    QPushButton* Command8;
    QPushButton* Command9;
    QPushButton* Command10;
    QPushButton* Command11;
    QPushButton* Command12;
    std::array<QLabel*, 6> Label5;  // status of slot index + 1
    QLabel* Label7;                 // slot being polled and clock
    QLabel* Label6;                 // last data file created (hidden)
    QLabel* LogWarning;             // records waiting for a writable folder
    QLabel* PlantStatus;            // the plant's connection; hidden without a plant file
    // Beside each row (index slot - 1): what its controller does, from its last reply.
    std::array<QLabel*, 6> RowState;     // "Operando", "Parado", "Off Line", "Sem resposta"
    std::array<QLabel*, 6> RowPhase;     // the phase, or since when the controller is silent
    std::array<QLabel*, 6> RowTemp;      // main temperature
    std::array<QLabel*, 6> RowPressure;  // inner pressure (washer: humidity)
    std::array<QLabel*, 6> RowFile;      // data file of the running cycle
    std::array<QLabel*, 5> RowHeading;   // over the columns above
    QTimer Timer1;                       // poll
    QTimer Timer2;                       // minute logger
    QTimer AlarmBeep;                    // every 5 s while a silence alarm is not acknowledged
    platform::Comm Comm1;

    QMenu* file;
    QAction* SetImp;
    QAction* exit;
    QMenu* Rel;
    QAction* RelGraf;
    QAction* RelNum;
    QMenu* Config;
    QAction* Autoclaves;
    QAction* PortaSerial;
    QAction* atalho;
    QAction* Usuarios;
    QMenu* help;
    QAction* Ajuda;
    QAction* About;

    // The slot group of slot 1..6.
    QLabel* nameLabel(int slot) const { return names_[slot - 1]; }
    QPushButton* presetsButton(int slot) const { return presets_[slot - 1]; }
    QPushButton* estadoButton(int slot) const { return estados_[slot - 1]; }

    // Set when start-up gave up on the port or the operator confirmed leaving.
    static bool programEnded() { return ended_; }
    static void resetProgramEnded() { ended_ = false; }

    // Polling stops while held (the installation window is open) and no exchange starts;
    // a main window loaded meanwhile starts held.
    static void setPollingHeld(bool held);

    // Label6 and the warning line from the minute logger (ZUNO1::Hooks.LoggerStatus).
    void showLoggerStatus();
    // The plant's status line ("Planta: conectada"); empty hides it. Kept across a restart
    // of the window.
    static void showPlantStatus(const QString& text);
    // When the slot's controller last gave an accepted reply; invalid: not yet.
    static QDateTime lastReply(int slot) { return heard_[std::size_t(slot - 1)]; }

    void Timer1_Timer();
    void Timer2_Timer();
    void AlarmBeep_Timer();

    // A controller whose last reply showed a running cycle missed this many polls in a
    // row: its status shows SilentWhileRunningText() in place of the "Off Line" rule,
    // and the program beeps until the operator clicks the status (the acknowledgement,
    // journalled). The alarm stays until it is acknowledged and the controller answers:
    // answered first, its status shows SilenceEndedText() until the click. Alarms outlive
    // a restart of the main window.
    static constexpr int kAlarmMisses = 2;
    static QString SilentWhileRunningText();
    static QString SilenceEndedText();
    bool silenceAlarm(int slot) const;
    bool alarmAcknowledged(int slot) const;
    void acknowledgeAlarm(int slot);
    // The alarm's cause (silent under a running cycle) begins or ends.
    void setSilenceAlarm(int slot, bool silent);
    // The installation's "Ok": the status labels emptied, a standing alarm kept.
    void clearStatusLabels();
    // Shows a slot's alarm as it stands (or its absence), the beep with it.
    void showAlarm(int slot);
    static void resetAlarms();
    // The row beside a slot's buttons, from the slot table and its last accepted reply.
    void showRow(int slot);
    static QString NoReplyText();  // a poll went unanswered
    static QString WaitingText();  // not yet heard since the program started
    // Forgets the replies heard (the rows outlive a restart of the main window).
    static void resetRows();
    // Where a display window opened from a row goes: beside the main window, never over
    // its buttons.
    void placeDisplay(QWidget* window);
    void Comm1_OnComm();
    void EstadoClick(int slot);
    void PresetsClick(int slot);
    void SetImp_Click();
    void exit_Click();
    void atalho_Click();
    // A request to end from outside (SIGTERM at a logout, SIGHUP, SIGINT): leaves as
    // "Sai&r" answered "Sim" does, without asking.
    void leaveOnSignal();

  protected:
    friend class platform::SingleForm<Form1, QMainWindow>;
    Form1();
    void Form_Load() override;
    void Form_Unload() override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void buildMenus();
    bool confirmExit();
    void endProgram();
    bool openPort();
    void askPort();
    bool holdDataFolder();
    QString chooseFolder();

    std::array<QLabel*, 6> names_;
    std::array<QPushButton*, 6> presets_;
    std::array<QPushButton*, 6> estados_;
    std::vector<QPointer<QWidget>> displays_;  // placed by placeDisplay, newest last
    static inline bool ended_ = false;
    // Of each slot (index slot - 1), kept across a restart of the window.
    static inline std::array<QDateTime, 6> heard_{};  // last accepted reply
    static inline std::array<bool, 6> offLine_{};     // marked "Off Line" since
    static inline std::array<QString, 6> phase_{};    // last phase named
    static inline QString plantStatus_;
    void layOutWarnings();
};
