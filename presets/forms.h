#pragma once
// The six preset panels, one per controller model (GZO NEO uses the GZO1 panel).
#include "presets/panel.h"

class Form10 final : public presets::PanelForm<Form10, ZUNO1::KVS> {
    friend class platform::SingleForm<Form10, presets::PresetPanel>;
    Form10() = default;
};

class Form9 final : public presets::PanelForm<Form9, ZUNO1::PRXT> {
    friend class platform::SingleForm<Form9, presets::PresetPanel>;
    Form9() = default;
};

class Form2 final : public presets::PanelForm<Form2, ZUNO1::GZO1> {
    friend class platform::SingleForm<Form2, presets::PresetPanel>;
    Form2() = default;
};

class Form17 final : public presets::PanelForm<Form17, ZUNO1::GZO2> {
    friend class platform::SingleForm<Form17, presets::PresetPanel>;
    Form17() = default;
};

class form16 final : public presets::PanelForm<form16, ZUNO1::TERMA> {
    friend class platform::SingleForm<form16, presets::PresetPanel>;
    form16() = default;
};

class Form19 final : public presets::PanelForm<Form19, ZUNO1::RT58HW> {
    friend class platform::SingleForm<Form19, presets::PresetPanel>;
    Form19() = default;
};

namespace presets {

// The panel of model 1..7, loaded (not shown) on first use; nullptr for other codes.
PresetPanel* Panel(int model);
bool PanelLoaded(int model);
void UnloadPanel(int model);

}  // namespace presets
