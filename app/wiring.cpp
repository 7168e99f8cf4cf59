#include "app/wiring.h"

#include "supervisor/zuno1.h"

#include "displays/displays.h"
#include "presets/presets.h"
#include "records/logger.h"
#include "records/reports.h"
#include "setup/setup.h"

void ConnectWindows() {
    ZUNO1::MinuteTick = RegistraMinuto;
    ZUNO1::LoggerStatus = records::Status;
    ZUNO1::ConfirmaRegistrosPendentes = records::ConfirmaPendentes;
    InstallReportWindows();
    InstallPresets();
    InstallDisplayOpeners();
    InstallSetupWindows();
}
