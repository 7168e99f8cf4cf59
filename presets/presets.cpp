/*
 * Maps a controller's model to its preset panel through the model table's panel kind, and reads a
 * controller's parameters into that panel over the exchange. LeParametros builds one exchange step
 * per described parameter and gathers each value in a shared copy of PresetValues. Only after the
 * exchange is accepted does it open the panel and mark it busy. Its finish callback audits the
 * read, keeps the values only on a full read, and drops the busy mark. InstallPresets wires the
 * access gate, the session-end cleanup, the caption hook and the Presets button.
 */
#include "presets/presets.h"

#include <memory>

#include "accounts/session.h"
#include "platform/dialogs.h"
#include "presets/description.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "supervisor/access.h"
#include "supervisor/audit.h"
#include "supervisor/exchange.h"
#include "supervisor/zuno1.h"

namespace presets {

namespace {

using Forms = platform::FormsByCode<PresetPanel, 6>;
// By PanelKind.
constexpr Forms kForms({{
    {},
    Forms::of<Form10>(),
    Forms::of<Form9>(),
    Forms::of<Form2>(),
    Forms::of<form16>(),
    Forms::of<Form17>(),
    Forms::of<Form19>(),
}});

// A model missing from the model table gives PanelKind::None, which falls on the empty first entry
// of kForms.
int kindOf(int model) {
    const ZUNO1::ModelRow* row = ZUNO1::findModel(model);
    return int(row ? row->panel : ZUNO1::PanelKind::None);
}

}  // namespace

PresetPanel* Panel(int model) {
    return kForms.get(kindOf(model));
}

bool PanelLoaded(int model) {
    return kForms.loaded(kindOf(model));
}

void UnloadPanel(int model) {
    kForms.unload(kindOf(model));
}

// Runs at session end. A panel whose busy() is true is left open.
void CloseIdlePanels() {
    for (int kind = 1; kind <= 6; ++kind)
        if (kForms.loaded(kind) && !kForms.get(kind)->busy()) kForms.get(kind)->close();
}

}  // namespace presets

namespace ZUNO1 {

void LeParametros() {
    LeParametros(SelectedSlot);
}

void LeParametros(int slot) {
    using presets::PresetPanel;
    // A slot outside 1..kSlots, or a model with no description, reads nothing and opens no panel.
    if (slot < 1 || slot > kSlots || !presets::describe(InstalledModel[slot])) return;
    if (Exchange::ending()) return;

    // Nothing of the panel moves before the exchange is accepted.
    const int model = InstalledModel[slot];
    const presets::PanelDesc* desc = presets::describe(model);
    const int n = int(desc->params.size());
    // This is the slot the panel last showed, or 0 when the panel is not loaded. A failed read
    // uses it to tell whether the fields hold another controller's values.
    const int previous = presets::PanelLoaded(model) ? presets::Panel(model)->slot() : 0;
    // Both start empty and are filled only once StartExchange accepts the request. The QPointer
    // turns null if the panel is destroyed, and every callback checks it before touching the
    // panel.
    auto self = std::make_shared<QPointer<PresetPanel>>();
    auto busy = std::make_shared<std::unique_ptr<presets::Exchanging>>();

    // Parameter i as the controller keeps it, i = 1 .. the count read.
    auto values = std::make_shared<std::array<Integer, 21>>(PresetValues);
    ExchangeRequest r;
    r.slot = slot;
    r.interval = PresetPanel::kExchangeInterval;
    // There is one step per parameter, with codes from 81. With n = 5 the codes are 81..85, and
    // leave is 86 unless the description clears the code after reading, in which case leave is 0.
    for (int i = 0; i < n; ++i) r.steps.push_back(ExchangeStep{Integer(81 + i)});
    r.leave = desc->clearsCodeAfterRead ? Integer(0) : Integer(81 + n);
    r.subject = QStringLiteral("a leitura dos parâmetros");
    r.readsOnly = true;
    // Step i fills entry i + 1 of the copy from the two halves the controller returned. High 12
    // and low 34, for example, give 1234.
    r.stepDone = [slot, values, self](int i) {
        (*values)[std::size_t(i + 1)] = Integer(ParamHigh[slot] * 100 + ParamLow[slot]);
        if (*self) (*self)->Label15->setText(QString::number(i + 1));
    };
    r.finished = [slot, n, previous, values, self, busy, desc](const ExchangeResult& run) {
        // The Exchanging guard is dropped first, on every outcome.
        busy->reset();
        const ExchangeOutcome result = run.outcome;
        QStringList read;
        // Only the steps actually done are listed, and password parameters are masked in the audit
        // text.
        for (int i = 1; i <= run.stepsDone; ++i) {
            const Integer v = (*values)[std::size_t(i)];
            read << QStringLiteral("%1=%2").arg(i).arg(
                presets::isPassword(desc->params[std::size_t(i - 1)]) ? QStringLiteral("(senha)")
                : presets::Readable(v)                                ? QString::number(v)
                                       : QStringLiteral("%1 (ilegível)").arg(v));
        }
        QString details = QStringLiteral("%1 de %2 lidos").arg(run.stepsDone).arg(n);
        if (result != ExchangeOutcome::Done) details += QStringLiteral(", ") + OutcomeWords(run);
        if (!read.isEmpty()) details += QStringLiteral(": ") + read.join(QStringLiteral(", "));
        // The read is audited even when the panel has gone or the exchange ended.
        audit::Event(audit::event::PresetsRead, slot, details);
        PresetPanel* w = *self;
        if (!w || result == ExchangeOutcome::Ended) return QString();
        // What another controller's read-back left in the fields must not be sent to this one.
        if (result != ExchangeOutcome::Done && previous != slot) w->clearValues();
        // A partial read never reaches PresetValues or the shown fields.
        if (result == ExchangeOutcome::Done) {
            PresetValues = *values;
            w->showValues();
        }
        w->Label12->hide();
        w->Label15->hide();
        // The returned text is empty except when the read was interrupted.
        return result == ExchangeOutcome::Interrupted ? presets::ParametersNotReadText()
                                                      : QString();
    };
    QString refusal;
    // On refusal the panel is neither fetched nor shown; only the refusal is audited.
    if (!StartExchange(std::move(r), &refusal)) {
        audit::Event(audit::event::PresetsRead, slot, refusal);
        return;
    }
    PresetPanel& w = *presets::Panel(model);
    *self = &w;
    *busy = std::make_unique<presets::Exchanging>(w);
    // The guard and the slot are set before show, so the panel appears already marked busy for
    // this slot.
    w.setSlot(slot);
    w.show();
}

}  // namespace ZUNO1

void InstallPresets() {
    ZUNO1::Hooks.AccessGate = ZUNO1::CheckPassword;
    // A panel in the middle of its exchange stays; its next send asks for a person again.
    accounts::AtSessionEnd(QStringLiteral("presets"), presets::CloseIdlePanels);
    // Gives the caption, and the display text with its unit, for parameter number (counted from 1)
    // of a model. An unknown model, a number out of range or a password parameter gives an empty
    // pair.
    ZUNO1::Hooks.PresetShown = [](int model, int number, int value) {
        const presets::PanelDesc* desc = presets::describe(model);
        if (!desc || number < 1 || number > int(desc->params.size()))
            return std::pair<QString, QString>();
        const presets::ParamDesc& p = desc->params[std::size_t(number - 1)];
        if (presets::isPassword(p)) return std::pair<QString, QString>();
        QString text = presets::shownText(p.kind, value);
        if (p.unit) text += QLatin1Char(' ') + QString::fromUtf8(p.unit);
        return std::pair(QString::fromUtf8(p.caption), text);
    };
    ZUNO1::Hooks.PresetsButton = [](int slot) {
        // The password gate runs first. Once it passes, the read is refused while another exchange
        // is running; otherwise it starts for this slot.
        ZUNO1::Gate(accounts::Action::Presets, QStringLiteral("Presets do ") + audit::Subject(slot),
                    [slot] {
                        using namespace ZUNO1;
                        if (RefuseWhileExchanging(kMainTitle)) return;
                        LeParametros(slot);
                    });
    };
}
