#include "presets/presets.h"

#include "platform/dialogs.h"
#include "platform/events.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "supervisor/zuno1.h"

namespace presets {

namespace {

using Forms = platform::FormsByCode<PresetPanel, 7>;
// By model code.
constexpr Forms kForms({{
    {},
    Forms::of<Form10>(),
    Forms::of<Form9>(),
    Forms::of<Form2>(),
    Forms::of<form16>(),
    Forms::of<Form17>(),
    Forms::of<Form19>(),
    Forms::of<Form2>(),
}});

}  // namespace

PresetPanel* Panel(int model) {
    return kForms.get(model);
}

bool PanelLoaded(int model) {
    return kForms.loaded(model);
}

void UnloadPanel(int model) {
    kForms.unload(model);
}

}  // namespace presets

namespace ZUNO1 {

void LeParametros() {
    LeParametros(SelectedSlot);
}

void LeParametros(int slot) {
    using presets::PresetPanel;
    if (slot < 1 || slot > kSlots || !presets::describe(InstalledModel[slot])) return;
    if (Troca::encerrando()) return;
    Troca troca(slot);
    if (!troca.accepted()) return;

    PresetPanel& w = *presets::Panel(InstalledModel[slot]);
    const presets::PanelDesc& desc = w.description();
    const int n = w.count();
    QPointer<PresetPanel> self(&w);
    presets::Exchanging busy(w);
    const int previous = w.slot();
    w.setSlot(slot);
    CommandValue = 0;
    SetPollInterval(PresetPanel::kExchangeInterval);
    w.show();
    CommandCode[slot] = 81;

    std::array<Integer, 21> values = PresetValues;
    Exchange result = Exchange::Done;
    for (int i = 1; i <= n; ++i) {
        result = troca.aguarda();
        if (result != Exchange::Done) break;
        values[std::size_t(i)] = Integer(ParamHigh[slot] * 100 + ParamLow[slot]);
        ++CommandCode[slot];
        if (self) w.Label15->setText(QString::number(i));
        platform::DoEvents();
    }
    if (result == Exchange::Ended) {
        CommandCode[slot] = 0;
        return;
    }
    // What another controller's read-back left in the fields must not be sent to this one.
    if (result != Exchange::Done && self && previous != slot) w.clearValues();
    if (result == Exchange::Interrupted) {
        // The abort has ended and restored the interval; its slot may be another one.
        CommandCode[slot] = 0;
        if (self) {
            w.Label12->hide();
            w.Label15->hide();
        }
        platform::MsgBox(presets::LeituraInterrompida(), platform::Buttons::Ok,
                         platform::Icon::Information, kMainTitle);
        return;
    }
    if (result == Exchange::NoAnswer || desc.clearsCodeAfterRead) CommandCode[slot] = 0;
    if (result == Exchange::Done) {
        PresetValues = values;
        if (self) w.showValues();
    }
    if (self) {
        w.Label12->hide();
        w.Label15->hide();
    }
    SetPollInterval(NormalPollInterval);
    if (result == Exchange::NoAnswer)
        platform::MsgBox(SemResposta(slot), platform::Buttons::Ok, platform::Icon::Warning,
                         kMainTitle);
}

}  // namespace ZUNO1

void InstallPresets() {
    ZUNO1::AccessGate = ZUNO1::VerificaSenha;
    ZUNO1::PresetsButton = [](int slot) {
        ZUNO1::AccessGate([slot] {
            using namespace ZUNO1;
            if (RecusaDuranteTroca(kMainTitle)) return;
            LeParametros(slot);
        });
    };
}
