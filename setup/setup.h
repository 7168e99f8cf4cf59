#pragma once
// Fills the main window's setup hooks: installation (through the access gate), port
// selection, help and about.
void InstallSetupWindows();
