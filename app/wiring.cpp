#include "app/wiring.h"

#include "supervisor/zuno1.h"

#include "displays/displays.h"
#include "presets/presets.h"
#include "records/logger.h"
#include "records/reports.h"
#include "setup/setup.h"

void ConnectWindows() {
    ZUNO1::Hooks.MinuteTick = RecordMinute;
    ZUNO1::Hooks.LoggerStatus = records::Status;
    ZUNO1::Hooks.ConfirmPendingRecords = records::ConfirmPending;
    InstallReportWindows();
    InstallPresets();
    InstallDisplayOpeners();
    InstallSetupWindows();
}
