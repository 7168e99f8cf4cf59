#pragma once
// Fills ZUNO1::Hooks.DisplayOpeners with the display window of each model.
void InstallDisplayOpeners();
