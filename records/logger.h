#pragma once
// The minute logger: once a minute, one record of every running cycle to its data file.
#include <QString>
#include <QStringList>

#include "supervisor/zuno1.h"

// The tick of Form1's Timer2. A file is never replaced; records that cannot be written
// wait in memory, in order, for a later tick, and the main window shows a warning
// naming the folder until they are written.
void RecordMinute();

namespace records {

// Forgets pending records and the files of running cycles (program start).
void ResetLogger();
// Records still waiting for their folder, over all slots.
int PendingCount();
// Warning text for records waiting on the given folders (empty list: no warning).
QString LogWarningText(const QStringList& folders);
// What the main window shows of the logger (ZUNO1::Hooks.LoggerStatus).
ZUNO1::LoggerState Status();
// Before leaving or restarting the main window (ZUNO1::Hooks.ConfirmPendingRecords): one
// more write of every record held in memory; when some still wait, asks whether to go on
// anyway, naming how many, their files and what becomes of them. False: the operator stays.
bool ConfirmPending(ZUNO1::PendingNext next);

}  // namespace records
