/*
 * Fills ZUNO1::Hooks from the feature modules, reports which hook entries are still empty, and
 * returns every module-wide state to its starting point. ConnectWindows sets the three logger
 * hooks itself and leaves the rest to the Install calls. It then calls ZUNO1::GuardHooks and
 * returns the result of MissingHooks, so a caller can check the wiring from that list.
 * ResetProgramState stops the plant first, then clears each module's state in a fixed order, and
 * never touches the hooks.
 */
#include "app/wiring.h"

#include "accounts/session.h"
#include "accounts/store.h"
#include "audit/journal.h"
#include "displays/displays.h"
#include "platform/clock.h"
#include "platform/folderlock.h"
#include "presets/presets.h"
#include "records/logger.h"
#include "records/reports.h"
#include "setup/setup.h"
#include "station/publisher.h"
#include "supervisor/access.h"
#include "supervisor/cycles.h"
#include "supervisor/exchange.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

QStringList ConnectWindows() {
    ZUNO1::Hooks.MinuteTick = RecordMinute;
    ZUNO1::Hooks.LoggerStatus = records::Status;
    ZUNO1::Hooks.ConfirmPendingRecords = records::ConfirmPending;
    InstallReportWindows();
    InstallPresets();
    InstallDisplayOpeners();
    InstallSetupWindows();
    ZUNO1::GuardHooks();
    return MissingHooks();
}

QStringList MissingHooks() {
    const ZUNO1::ProgramHooks& h = ZUNO1::Hooks;
    QStringList missing;
    const auto need = [&missing](bool filled, const char* name) {
        if (!filled) missing << QString::fromLatin1(name);
    };
    need(bool(h.AccessGate), "AccessGate");
    // Counting starts at 1, so DisplayOpeners[0] is never reported. With a size of 5, entries 1 to
    // 4 are checked, and an empty one is named by its index, as in "DisplayOpeners[3]".
    for (int model = 1; model < int(h.DisplayOpeners.size()); ++model)
        if (!h.DisplayOpeners[std::size_t(model)])
            missing << QStringLiteral("DisplayOpeners[%1]").arg(model);
    need(bool(h.PresetsButton), "PresetsButton");
    need(bool(h.MinuteTick), "MinuteTick");
    need(bool(h.LoggerStatus), "LoggerStatus");
    need(bool(h.ConfirmPendingRecords), "ConfirmPendingRecords");
    need(bool(h.OpenReportSelection), "OpenReportSelection");
    need(bool(h.OpenInstallation), "OpenInstallation");
    need(bool(h.OpenPortSelection), "OpenPortSelection");
    need(bool(h.OpenHelp), "OpenHelp");
    need(bool(h.OpenAbout), "OpenAbout");
    need(bool(h.AskNewPassword), "AskNewPassword");
    return missing;
}

void ResetProgramState() {
    station::StopPlant();
    ZUNO1::ResetExchanges();
    ZUNO1::resetSlotTable();
    cycles::Reset();
    records::ResetLogger();
    audit::ResetJournal();
    accounts::ResetSessions();
    accounts::ResetStore();
    platform::UnlockAllFolders();
    platform::SetFolderTakenNotice({});
    platform::setNow({});
    Form1::resetProgramEnded();
    Form1::resetAlarms();
    Form1::resetRows();
}
