#pragma once
// Fills the main window's setup hooks: installation (through the access gate), port
// selection, help and about; the new password asked of an installation on the factory one.
void InstallSetupWindows();

class QLineEdit;
class QString;
// The access password as the configuration keeps it: 1 to 4 digits.
bool IsAccessPassword(const QString& typed);
// A box that takes only what may become one (digits, at most 4).
void TakeAccessPasswordDigits(QLineEdit* box);
