#pragma once
#include <functional>

namespace ZUNO1 {

// Reads the parameters of the controller at slot into the panel of its model.
void LeParametros(int slot);
// The same for SelectedSlot.
void LeParametros();
// The access gate: asks for the password, then runs the action when it is right.
void CheckPassword(const std::function<void()>& action);

}  // namespace ZUNO1

// Fills the access gate and "Presets" hooks of the main window.
void InstallPresets();
