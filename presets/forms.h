#pragma once
// The six preset panels; a model opens the one its row names (GZO NEO the GZO1 panel).
#include "presets/panel.h"

class Form10 final : public presets::PanelForm<Form10, ZUNO1::PanelKind::Kvs> {
    friend class platform::SingleForm<Form10, presets::PresetPanel>;
    Form10() = default;
};

class Form9 final : public presets::PanelForm<Form9, ZUNO1::PanelKind::Prxt> {
    friend class platform::SingleForm<Form9, presets::PresetPanel>;
    Form9() = default;
};

class Form2 final : public presets::PanelForm<Form2, ZUNO1::PanelKind::Gzo> {
    friend class platform::SingleForm<Form2, presets::PresetPanel>;
    Form2() = default;
};

class Form17 final : public presets::PanelForm<Form17, ZUNO1::PanelKind::Gzo2> {
    friend class platform::SingleForm<Form17, presets::PresetPanel>;
    Form17() = default;
};

class form16 final : public presets::PanelForm<form16, ZUNO1::PanelKind::Terma> {
    friend class platform::SingleForm<form16, presets::PresetPanel>;
    form16() = default;
};

class Form19 final : public presets::PanelForm<Form19, ZUNO1::PanelKind::Rt58hw> {
    friend class platform::SingleForm<Form19, presets::PresetPanel>;
    Form19() = default;
};

namespace presets {

// The panel a model code opens, loaded (not shown) on first use; nullptr when it opens
// none.
PresetPanel* Panel(int model);
bool PanelLoaded(int model);
void UnloadPanel(int model);
// Closes every panel not in the middle of an exchange (a session ended).
void CloseIdlePanels();

}  // namespace presets
