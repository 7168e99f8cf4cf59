#pragma once
// Fills the main window's setup hooks: installation (through the access gate), port
// selection, help and about; the new password asked of an installation on the factory one.
void InstallSetupWindows();
