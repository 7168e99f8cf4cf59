#pragma once
// What the audit trail says of a data file: whether its bytes are still those recorded,
// how its cycle ended and when the controller did not answer. For the report windows and
// for the auditor's check of a whole folder (zuno --verify).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "audit/journal.h"
#include "audit/verify.h"

namespace records {

// Operator texts.
inline const QString kTrailAgrees = QStringLiteral("Registro conferido com a trilha de auditoria");
inline const QString kTrailAltered = QStringLiteral("ATENÇÃO: arquivo alterado após a gravação");
inline const QString kTrailUntracked = QStringLiteral("sem registro na trilha");
inline const QString kCycleRunning = QStringLiteral("em andamento");
QString TrailUncheckedText(const QString& why);
QString TrailBrokenText(const QString& journal, qint64 line);
QString OutcomeText(const QString& outcome);
// An end of cycle the trail does not hold (a cycle cut by a stop that wrote nothing).
QString NoOutcomeText();
QString SilenceText(const QString& from, const QString& to);
// The chain's last entry when the report was read, what lines appended later must follow:
// where it lies, then its code on a line of its own (64 digits fit a report's width).
QStringList TrailHeadText(const audit::ChainHead& head);

struct CycleTrail {
    audit::FileCheck check;  // the file against the journals of its folder
    QString verification;    // kTrailAgrees, kTrailAltered with its first differing line, ...
    // A journal line up to the last one naming the file no longer follows the one before
    // it: those lines cannot vouch for the file. Empty when they all follow.
    QString trailBroken;
    // How the cycle ended (an audit::outcome), kCycleRunning while it is recorded now,
    // empty when the trail has no end for it.
    QString outcome;
    // "hh:mm"–"hh:mm" pairs as the end line gives them, in order; without an end line, as
    // the cycle's silence and answer lines give them.
    QStringList silences;
    audit::ChainHead head;  // of the file's folder, when it was read
    bool endRecorded = false;

    // The cycle as its controller's lines tell it, for the summary. Times are invalid
    // when the trail does not hold them.
    QDateTime started, ended;
    struct Phase {
        QDateTime at;
        int code = -1;
        QString name;  // as the display window shows it; empty when the code has none
    };
    // The phase shown at the start, then each phase moved into.
    QList<Phase> phases;
    bool phaseLines = false;  // the trail journals this cycle's phase changes
    // The last complete read-back or send of its controller's presets before the start:
    // parameter number and value as the controller keeps it (the password left out).
    struct Preset {
        int number = 0;
        int value = 0;
    };
    QList<Preset> presets;
    QDateTime presetsAt;
    QString presetsEvent;  // audit::event::PresetsRead or PresetsSent
    int model = 0;         // of the controller as the trail names it; 0 when unknown

    // What the report windows show beside the report and print at the foot of its last
    // page, one a line: outcome, silences, verdict, the signatures (check.signatures), the
    // chain's head.
    QStringList lines() const;
    // The outcome and the trail's verdict, for the head of every printed page.
    QStringList verdict() const;
    bool warns() const;  // something in it calls for the auditor
};

// A signature as the band and the last printed page show it.
QString SignatureLineText(const audit::Signature& s);

// Why the cycle may not be released, empty when it may: it is still recorded, its file fails
// its check against the trail, or it did not end "concluído". With a signer: also without a
// "Conferido" by someone else over the file as it is, or when the signer conferred it.
QString ReleaseRefusal(const CycleTrail& trail);
QString ReleaseRefusal(const CycleTrail& trail, const QString& signer);

// The trail of a data file as the program names it (C:\ZUNO\241213A1.KVS). Journals are
// read from the month of the date in its name onward, while they still name it.
CycleTrail ReadCycleTrail(const QString& programPath);

// Data-file name patterns of every model ("*.KVS", ...).
QStringList DataFilePatterns();

// zuno --verify [FOLDER [ARCHIVE...]]: every journal of the folder and of the archive
// folders (months moved out of it) as one chain, and every data file they name, one
// verdict a line on `out`, then the chain's last entry for the auditor to note. Folders as
// the program names them or plain paths; no folder: the configured data folder. Returns
// the exit status (audit/verify.h): 0 everything present vouched for, 1 something
// altered, 2 something could not be read, 3 something not vouched for.
int VerifyCommand(const QString& folder, QTextStream& out, const QStringList& archives = {});

}  // namespace records
