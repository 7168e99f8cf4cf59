#include "app/wiring.h"

#include "supervisor/zuno1.h"

#if __has_include("records/logger.h") && defined(ZUNO_HAS_RECORDS)
#include "records/logger.h"
#include "records/reports.h"
#define WITH_RECORDS 1
#endif
#if __has_include("presets/presets.h") && defined(ZUNO_HAS_PRESETS)
#include "presets/presets.h"
#define WITH_PRESETS 1
#endif
#if __has_include("displays/displays.h") && defined(ZUNO_HAS_DISPLAYS)
#include "displays/displays.h"
#define WITH_DISPLAYS 1
#endif
#if __has_include("setup/setup.h") && defined(ZUNO_HAS_SETUP)
#include "setup/setup.h"
#define WITH_SETUP 1
#endif

void ConnectWindows() {
#ifdef WITH_RECORDS
    ZUNO1::MinuteTick = RegistraMinuto;
    ZUNO1::LoggerStatus = records::Status;
    ZUNO1::ConfirmaRegistrosPendentes = records::ConfirmaPendentes;
    InstallReportWindows();
#endif
#ifdef WITH_PRESETS
    InstallPresets();
#endif
#ifdef WITH_DISPLAYS
    InstallDisplayOpeners();
#endif
#ifdef WITH_SETUP
    InstallSetupWindows();
#endif
}
