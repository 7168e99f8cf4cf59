#pragma once
#include <QString>
#include <functional>

namespace ZUNO1 {

// Reads the parameters of the controller at slot into the panel of its model.
void LeParametros(int slot);
// The same for SelectedSlot.
void LeParametros();
// The access gate to `place`: asks for the password, then runs the action when it is right.
void CheckPassword(const QString& place, const std::function<void()>& action);

}  // namespace ZUNO1

// Fills the access gate and "Presets" hooks of the main window.
void InstallPresets();
