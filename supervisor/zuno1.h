#pragma once
// Module ZUNO1: the slot table shared by every window, and the module procedures.
// Per-slot arrays have entries 0..6; entry 0 of the live values is the decoder's
// staging row, entry 0 of the others is not used.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "supervisor/models.h"

namespace ZUNO1 {

template <class T>
using PerSlot = std::array<T, 7>;

constexpr int kSlots = 6;
constexpr int kLotLength = 11;
constexpr int kReportCapacity = 2881;  // two days of minute records

// --- configuration -------------------------------------------------------
inline PerSlot<Integer> InstalledModel{};
inline PerSlot<Integer> FileLetter{};
inline Integer PortChoice = 0;
inline QString DataPath;
inline Integer TransducerScale = 0;
inline double AccessPassword = 0;

// --- polling and the pending command --------------------------------------
inline Integer PollSlot = 1;
inline PerSlot<Integer> MissedPolls{};
inline Integer SelectedSlot = 0;
inline PerSlot<Integer> CommandCode{};
inline Integer CommandValue = 0;
inline PerSlot<Integer> SendFlag{};
inline PerSlot<Integer> ReplyFlag{};
inline Integer ReplySlot = 0;
inline Integer NormalPollInterval = 1000;
// The installation window has stopped the poll timer: no exchange can be carried out.
inline bool PollingHeld = false;

// --- live values, decoded from replies -------------------------------------
inline PerSlot<Integer> Temp1{}, Temp2{}, Temp3{}, Temp4{}, Temp5{}, Temp6{}, Temp7{};
inline PerSlot<double> OuterPressure{};  // bar
inline PerSlot<double> InnerPressure{};  // bar
inline PerSlot<double> Humidity{};       // percent
inline PerSlot<Integer> CycleStatus{};   // 99 = no cycle
inline PerSlot<Integer> CyclePhase{};
inline PerSlot<Integer> ParamLow{};
inline PerSlot<Integer> ParamHigh{};

// --- cycle records ----------------------------------------------------------
inline PerSlot<Integer> LoggingActive{};
inline PerSlot<QString> LotRecord{};  // "L" + lot padded to 11; 11 NULs when none typed
inline PerSlot<QString> DataFileName{};
inline PerSlot<Integer> LogCountdown{};
// A reply showed no running cycle (CycleStatus 4 or more) since the logger's last tick: a
// cycle ended and restarted within the minute still gets a file of its own.
inline PerSlot<bool> CycleEndSeen{};

// --- reports ----------------------------------------------------------------
inline QString NewLine;
inline Integer ReportKind = 0;  // 0 graphic, 1 numeric
inline QString ReportFile;
inline Integer ReportSlot = 0;
inline Integer ReportModel = 0;
inline QString ReportDate;
inline Integer ReportCount = 0;
// Grown by the loader past kReportCapacity for a longer cycle; ReportCount records hold.
inline std::array<std::vector<double>, 6> ReportT{};  // ReportT1..ReportT6
inline std::vector<Integer> ReportValue7;
inline std::vector<double> ReportPint;

// --- access gate and presets --------------------------------------------------
inline Integer GateResult = 0;  // 0 no answer, 1 cancelled, 2 confirmed
inline double EnteredPassword = 0;
inline std::array<Integer, 21> PresetValues{};

// Start-of-program values of every field (the arrays zero, the scalars as above).
void resetSlotTable();

// --- configuration file --------------------------------------------------------
// Program path of the configuration file.
inline const QString kConfigPath = QStringLiteral("C:\\ZUNO\\ZUNO.CFG");
// Reads the sixteen values; false (fields untouched beyond TransducerScale) when the
// file cannot be read in full. `why`, when given, says for the operator what could not be
// read; it stays empty when there is no file (a first run).
bool ReadConfig(QString* why = nullptr);
// The same from the file's bytes.
bool ReadConfig(const QByteArray& text, QString* why = nullptr);
// An unreadable file (ReadConfig's `why`): moved aside to C:\ZUNO\ZUNO-ILEGIVEL.CFG (or
// -2, -3 … when taken) before the defaults replace it, and told to the operator.
void KeepUnreadableConfig(const QString& why);
// Defaults after an unreadable file; TransducerScale keeps what it holds.
void ApplyDefaults();
// Replaces the file atomically; on failure tells the operator and returns false. Once the
// trail is open, each write is journalled with the file's SHA-256.
bool GravaConfig();
// SHA-256 of the file as it is on the disk, in hexadecimal; empty when there is none.
QString ConfigFileHash();

// Every new installation's password (the demo's, in every manual).
inline constexpr double kFactoryPassword = 7049;
// A configuration made from defaults at start (none, or an unreadable one) leaves a mark
// in the prefix: while the password is still the factory one, each start asks for a new
// one. A demo prefix has its configuration written before its first start: no mark.
void MarkFactoryPassword();
bool FactoryPasswordPending();
// The file's bytes for the current fields.
QByteArray ConfigText();

// --- the main window's slot groups ----------------------------------------------
void MontaControladores();

// --- poll interval (exchanges live in supervisor/exchange.h) ----------------------------
// Poll timer interval in use (the main window's Timer1); set by the exchanges.
void SetPollInterval(int ms);
// Test-only, for soak runs against a fast simulated line: the timer runs this many times
// faster than the interval in use says. The program never changes it.
inline int PollSpeedup = 1;
int PollInterval();
// The main window hands over its timer here while it is loaded.
void SetPollIntervalTarget(std::function<void(int)> apply);
inline const QString kMainTitle = QStringLiteral("Programa Gerenciador de Controladores");

// --- what the program's other folders plug in -----------------------------------
// What the main window shows of the minute logger: the data file it created last
// (Label6) and the warning about records waiting for their folder (empty: none).
struct LoggerState {
    QString lastFile;
    QString warning;
};
// What follows the question about records held in memory.
enum class PendingNext {
    Exit,        // the program ends: they would be lost
    PortChange,  // the main window restarts on another port: they stay in memory
    Unattended,  // the program ends with nobody to ask (a signal): one more write only
};
// Windows and routines of folders above this one, which the supervisor reaches only
// through here. Filled once as the program starts (app/); an empty entry does nothing.
struct ProgramHooks {
    // The access gate: asks for the password and runs the action when it is granted;
    // `place` is what it opens ("Presets do controlador 2 KVS"), as a wrong password says.
    std::function<void(const QString& place, const std::function<void()>& action)> AccessGate;
    // Opens a display window (index = DisplayKind; None opens nothing) for a slot.
    std::array<std::function<void(int slot)>, 8> DisplayOpeners{};
    // "Presets" button of a slot: access gate, then the preset read-back.
    std::function<void(int slot)> PresetsButton;
    // The minute logger's tick.
    std::function<void()> MinuteTick;
    std::function<LoggerState()> LoggerStatus;
    // Before the program leaves or the main window restarts: one more write of the
    // records held in memory; false when some still wait and the operator chose to stay.
    std::function<bool(PendingNext)> ConfirmPendingRecords;
    // Menu actions whose windows come from other folders.
    std::function<void()> OpenReportSelection;
    std::function<void()> OpenInstallation;  // through the access gate
    std::function<void()> OpenPortSelection;
    std::function<void()> OpenHelp;
    std::function<void()> OpenAbout;
    // The new password asked of an installation still on the factory one.
    std::function<void()> AskNewPassword;
    // A preset as its model's panel shows it: the field's caption and the value's text
    // ("Temperatura de Esterilização", "121") for parameter `number` (from 1) as the
    // controller keeps it; an empty caption for the password and a number with no field.
    std::function<std::pair<QString, QString>(int model, int number, int value)> PresetShown;
};
// Lives as long as the program; tests empty it after each test.
inline ProgramHooks Hooks;

}  // namespace ZUNO1
