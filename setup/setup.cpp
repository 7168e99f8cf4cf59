#include "setup/setup.h"

#include "platform/dialogs.h"
#include "setup/form14.h"
#include "setup/form6.h"
#include "setup/form7.h"
#include "setup/fsobre.h"
#include "supervisor/zuno1.h"

namespace {

// After the access gate. Polling stops while the window is open, which would leave a
// running exchange without its frames.
void openInstallation() {
    if (!Form7::loaded() && ZUNO1::RecusaDuranteTroca(Form7::Titulo())) return;
    Form7::get().show();
}

}  // namespace

void InstallSetupWindows() {
    // Never without the password: no gate, no window.
    ZUNO1::OpenInstallation = [] {
        if (ZUNO1::AccessGate) ZUNO1::AccessGate(openInstallation);
    };
    ZUNO1::OpenPortSelection = [] { Form6::get().show(); };
    ZUNO1::OpenHelp = [] { Form14::get().show(); };
    ZUNO1::OpenAbout = [] { fsobre::get().show(); };
}
