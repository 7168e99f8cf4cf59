#include "presets/presets.h"

#include "platform/dialogs.h"
#include "platform/events.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "supervisor/audit.h"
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
    if (Exchange::ending()) return;
    Exchange exchange(slot);
    if (!exchange.accepted()) {
        audit::Event(audit::event::PresetsRead, slot, exchange.refusal());
        return;
    }

    PresetPanel& w = *presets::Panel(InstalledModel[slot]);
    const presets::PanelDesc& desc = w.description();
    const int n = w.count();
    QPointer<PresetPanel> self(&w);
    presets::Exchanging busy(w);
    const int previous = w.slot();
    w.setSlot(slot);
    w.show();

    std::array<Integer, 21> values = PresetValues;
    const ExchangeRun run = RunExchange(
        exchange, PresetPanel::kExchangeInterval, n,
        [](int i) { return ExchangeStep{Integer(81 + i)}; },
        [&](int i) {
            values[std::size_t(i + 1)] = Integer(ParamHigh[slot] * 100 + ParamLow[slot]);
            if (self) w.Label15->setText(QString::number(i + 1));
            platform::DoEvents();
        },
        desc.clearsCodeAfterRead ? Integer(0) : Integer(81 + n));
    const ExchangeOutcome result = run.outcome;
    if (result == ExchangeOutcome::Ended) return;
    {
        // Parameter i as the controller keeps it, i = 1 .. the count read.
        QStringList read;
        for (int i = 1; i <= run.stepsDone; ++i)
            read << QStringLiteral("%1=%2").arg(i).arg(
                presets::isPassword(desc.params[std::size_t(i - 1)])
                    ? QStringLiteral("(senha)")
                    : QString::number(values[std::size_t(i)]));
        QString details = QStringLiteral("%1 de %2 lidos").arg(run.stepsDone).arg(n);
        if (result != ExchangeOutcome::Done) details += QStringLiteral(", ") + OutcomeWords(result);
        if (!read.isEmpty()) details += QStringLiteral(": ") + read.join(QStringLiteral(", "));
        audit::Event(audit::event::PresetsRead, slot, details);
    }
    // What another controller's read-back left in the fields must not be sent to this one.
    if (result != ExchangeOutcome::Done && self && previous != slot) w.clearValues();
    if (result == ExchangeOutcome::Done) {
        PresetValues = values;
        if (self) w.showValues();
    }
    if (self) {
        w.Label12->hide();
        w.Label15->hide();
    }
    ReportExchange(slot, result,
                   result == ExchangeOutcome::Interrupted ? presets::ParametersNotReadText() : QString());
}

}  // namespace ZUNO1

void InstallPresets() {
    ZUNO1::Hooks.AccessGate = ZUNO1::CheckPassword;
    ZUNO1::Hooks.PresetsButton = [](int slot) {
        ZUNO1::Hooks.AccessGate([slot] {
            using namespace ZUNO1;
            if (RefuseWhileExchanging(kMainTitle)) return;
            LeParametros(slot);
        });
    };
}
