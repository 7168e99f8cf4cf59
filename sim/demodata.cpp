#include "demodata.h"

#include <QDir>

#include "audit/journal.h"
#include "park.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "records/logger.h"
#include "supervisor/audit.h"
#include "supervisor/cycles.h"
#include "supervisor/zuno1.h"

namespace sim {

namespace {

using namespace ZUNO1;

constexpr qint64 kStagger = 600;   // s between the starts of two controllers
constexpr qint64 kFirstTick = 20;  // s from the first start to the first minute tick
constexpr qint64 kLongest = 3 * 86400;
const QString kDemoLot = QStringLiteral("L0001");

DemoCycles failed(const QString& why) {
    return {.outcome = DemoCycles::Failed, .why = why};
}

}  // namespace

DemoCycles WriteDemoCycles(const QDateTime& firstStart) {
    resetSlotTable();
    records::ResetLogger();
    QString unreadable;
    if (!ReadConfig(&unreadable))
        return failed(unreadable.isEmpty() ? QStringLiteral("no configuration file") : unreadable);
    const QString programFolder = DataPath.isEmpty() ? QStringLiteral("C:\\ZUNO\\") : DataPath;
    const QString folder = platform::resolvePath(programFolder);
    const QDir dir(folder);
    if (dir.exists() &&
        !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
             .isEmpty())
        return {.outcome = DemoCycles::LeftAlone,
                .why = QStringLiteral("%1 holds data already").arg(folder)};

    Park park(TransducerScale == 1 ? 25 : 38);
    qint64 start = 0;
    for (int slot = 1; slot <= kSlots; ++slot) {
        if (!park.add(slot, InstalledModel[slot], start)) continue;
        start += kStagger;
        if (modelByCode(InstalledModel[slot])->humidityPair13)
            LotRecord[slot] = kDemoLot.leftJustified(kLotLength);
    }

    // The cycles enter the folder's audit trail as the program's would.
    audit::ResetJournal();
    audit::SetJournalFolder(programFolder);
    cycles::Reset();
    // A session of its own, so that the program's first start finds it ended cleanly.
    platform::setNow(firstStart);
    audit::Event(audit::event::ProgramStarted, 0, QStringLiteral("ciclos de demonstração"));

    DemoCycles done{.outcome = DemoCycles::Written};
    bool running = true;
    for (qint64 t = kFirstTick; running && t < kLongest; t += 60) {
        platform::setNow(firstStart.addSecs(t));
        if (const QString refused = park.step(t); !refused.isEmpty()) return failed(refused);
        running = park.busy();  // the tick after the last cycle ends closes its file
        for (int slot = 1; slot <= kSlots; ++slot)
            if (LoggingActive[slot] && !done.files.contains(DataFileName[slot]))
                done.files << DataFileName[slot];
    }
    audit::Event(audit::event::ProgramStopped);
    platform::setNow({});
    if (const int owed = records::PendingCount())
        return failed(
            QStringLiteral("%1 records could not be written in %2").arg(owed).arg(folder));
    if (!audit::FlushJournal())
        return failed(QStringLiteral("the audit trail could not be written in %1").arg(folder));
    return done;
}

}  // namespace sim
