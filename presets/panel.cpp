/*
 * Builds a preset panel from its description, shows the parameter values read back from one
 * controller slot, and sends the edited values back as one exchange. showValues fills the fields
 * from PresetValues and remembers each value read and how it was shown. Param::value turns a field
 * back into a parameter and returns an untouched value exactly as read. Command3_Click checks the
 * account, the model, the time fields and every value before it starts the exchange. An Exchanging
 * guard keeps the panel busy until the exchange finishes, and the audit records what each
 * parameter was and what it became.
 */
#include "presets/panel.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <memory>

#include "accounts/session.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/widgets.h"
#include "supervisor/audit.h"
#include "supervisor/exchange.h"
#include "supervisor/form1.h"

namespace presets {

using namespace ZUNO1;

namespace {

// Shown once for each field whose value does not convert.
const QString kInvalid = QStringLiteral("Valor de Preset Invalido !");

using platform::makeLabel;
using platform::scaledFont;

// The slot's status label on the main window, when it is loaded.
void showStatusLabel(int slot, bool visible) {
    // Slots run 1..kSlots, while Label5 is indexed from 0.
    if (slot >= 1 && slot <= kSlots && Form1::loaded())
        Form1::get().Label5[std::size_t(slot - 1)]->setVisible(visible);
}

QString range(int from, int to) {
    // For example, range(4, 4) gives "do parâmetro 4" and range(4, 8) gives "dos parâmetros 4 a
    // 8".
    return from == to ? QStringLiteral("do parâmetro %1").arg(from)
                      : QStringLiteral("dos parâmetros %1 a %2").arg(from).arg(to);
}

}  // namespace

QString ParametersNotReadText() {
    return QStringLiteral("Os parâmetros não foram lidos.");
}

QString EnvioParcial(int sent, int count) {
    const QString again = QStringLiteral(" Envie os presets novamente.");
    // Zero or a negative count means nothing went out.
    if (sent <= 0) return QStringLiteral("Nenhum parâmetro foi enviado.") + again;
    const QString done = sent == 1 ? QStringLiteral("Parâmetro 1 enviado")
                                   : QStringLiteral("Parâmetros 1 a %1 enviados").arg(sent);
    // Every parameter sent: 8 of 8 gives "Parâmetros 1 a 8 enviados." with no request to send
    // again.
    if (sent >= count) return done + '.';
    // A partial send names what was left: 3 of 8 gives "Parâmetros 1 a 3 enviados; o envio dos
    // parâmetros 4 a 8 não foi concluído. Envie os presets novamente."
    return done + QStringLiteral("; o envio %1 não foi concluído.").arg(range(sent + 1, count)) +
           again;
}

QString OtherModelText(int slot) {
    return QStringLiteral("O controlador %1 não usa este painel. Os presets não foram enviados.")
        .arg(slot);
}

Exchanging::Exchanging(PresetPanel& panel) : panel_(&panel) {
    panel.setExchanging(true);
}

Exchanging::~Exchanging() {
    // The QPointer is null once the panel is deleted, so a guard that outlives its panel touches
    // nothing.
    if (panel_) panel_->setExchanging(false);
}

PresetPanel::PresetPanel() = default;

void PresetPanel::build(const PanelDesc& desc) {
    // The description is held by pointer, so it must stay alive for as long as the panel does.
    desc_ = &desc;
    platform::setUpFixedWindow(this, QString::fromLatin1(desc.className),
                               QString::fromUtf8(desc.caption));
    createControls();
    // Sizing comes after the controls, so the window fits them.
    platform::fixToLayout(this);
}

void PresetPanel::createControls() {
    const QFont base = QApplication::font();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    int row = 0;

    Label13 = makeLabel(this, QStringLiteral("Label13"), QStringLiteral("Numero do Controlador :"));
    Label14 = makeLabel(this, QStringLiteral("Label14"));
    Label14->setFont(scaledFont(base, 1.15));
    Label14->setAccessibleDescription(Label13->text());
    Label13->setBuddy(Label14);
    {
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(Label13);
        header->addWidget(Label14);
        header->addStretch(1);
        grid->addLayout(header, row++, 0, 1, 3);
    }
    grid->addItem(new QSpacerItem(0, 6), row++, 0);

    const QFont valueFont = scaledFont(base, 1.05);
    const QString fieldStyle = QStringLiteral(
        "QLineEdit { background: #000000; color: #00FF00; selection-background-color: #00A000;"
        " selection-color: #000000; border: 2px inset #808080; padding: 1px 3px; }");
    // Params are pushed in description order, so params_[i - 1] is parameter i, the same numbering
    // PresetValues uses from index 1.
    for (const ParamDesc& d : desc_->params) {
        Param p;
        p.desc = &d;
        const QString name = QString::fromLatin1(d.name);
        // An option parameter becomes a frame holding a Sim/Não radio pair named from the
        // description; any other kind becomes a caption, a field and, when one is given, a unit
        // label.
        if (d.kind == Kind::Option) {
            auto* frame = new QGroupBox(QString::fromUtf8(d.caption), this);
            frame->setObjectName(QString::fromLatin1(d.frameName));
            auto* h = new QHBoxLayout(frame);
            h->setContentsMargins(12, 4, 12, 4);
            p.sim = new QRadioButton(QStringLiteral("Sim"), frame);
            p.sim->setObjectName(name);
            p.nao = new QRadioButton(QStringLiteral("Não"), frame);
            p.nao->setObjectName(QString::fromLatin1(d.noName));
            h->addWidget(p.sim);
            h->addSpacing(24);
            h->addWidget(p.nao);
            h->addStretch(1);
            grid->addWidget(frame, row++, 0, 1, 3);
        } else {
            // Only the Text11 field's caption takes the name Label11 and is exposed as the
            // password caption.
            const bool password = name == QLatin1String("Text11");
            QLabel* caption = makeLabel(
                this, password ? QStringLiteral("Label11") : name + QStringLiteral("Caption"),
                QString::fromUtf8(d.caption));
            if (password) Label11 = caption;
            p.text = new QLineEdit(this);
            p.text->setObjectName(name);
            p.text->setMaxLength(d.maxLength);
            p.text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            p.text->setFont(valueFont);
            p.text->setStyleSheet(fieldStyle);
            // The width fits the typing limit written in zeros, never fewer than four zeros, plus
            // 22 px.
            p.text->setFixedWidth(
                QFontMetrics(valueFont).horizontalAdvance(QString(std::max(d.maxLength, 4), '0')) +
                22);
            caption->setBuddy(p.text);
            grid->addWidget(caption, row, 0);
            grid->addWidget(p.text, row, 1, Qt::AlignRight);
            if (d.unit) {
                QLabel* unit = makeLabel(this, name + QStringLiteral("Unit"), d.unit);
                unit->setFont(scaledFont(base, 0.9, false));
                p.text->setAccessibleDescription(unit->text());
                grid->addWidget(unit, row, 2);
            }
            ++row;
        }
        params_.push_back(p);
        // The heading goes directly after the first parameter's row.
        if (desc_->heading && params_.size() == 1) {
            QLabel* heading =
                makeLabel(this, QStringLiteral("Heading"), QString::fromUtf8(desc_->heading));
            heading->setFont(scaledFont(base, 1.0));
            heading->setContentsMargins(0, 8, 0, 2);
            grid->addWidget(heading, row++, 0, 1, 3);
        }
    }
    grid->setColumnMinimumWidth(2, QFontMetrics(base).horizontalAdvance(QStringLiteral("hh:mm")));

    Label12 = makeLabel(this, QStringLiteral("Label12"), QString::fromUtf8(desc_->waitText));
    Label12->setFont(scaledFont(base, 1.05));
    Label12->setStyleSheet(QStringLiteral("color: #FF0000;"));
    Label15 = makeLabel(this, QStringLiteral("Label15"));
    Label15->setFont(scaledFont(base, 1.05));
    // Leaves room for a two-digit parameter number.
    Label15->setMinimumWidth(QFontMetrics(Label15->font()).horizontalAdvance(QStringLiteral("00")));
    Label15->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label15->setAccessibleDescription(QStringLiteral("Parâmetro"));
    grid->addItem(new QSpacerItem(0, 6), row++, 0);
    {
        // Hidden notices keep their place: the panel does not jump when they go.
        for (QLabel* l : {Label12, Label15}) {
            QSizePolicy sp = l->sizePolicy();
            sp.setRetainSizeWhenHidden(true);
            l->setSizePolicy(sp);
        }
        grid->addWidget(Label12, row, 0, 1, 2);
        grid->addWidget(Label15, row++, 2);
    }

    Command3 =
        platform::makeButton(this, QStringLiteral("Command3"), QStringLiteral("Envia Presets"));
    Command2 = platform::makeButton(this, QStringLiteral("Command2"),
                                    QString::fromUtf8(desc_->closeCaption));
    connect(Command3, &QPushButton::clicked, this, &PresetPanel::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &PresetPanel::Command2_Click);
    {
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(Command3);
        buttons->addStretch(1);
        buttons->addWidget(Command2);
        grid->addItem(new QSpacerItem(0, 8), row++, 0);
        grid->addLayout(buttons, row++, 0, 1, 3);
    }
}

void PresetPanel::loadPanel() {
    platform::centreOnScreen(this);
}

void PresetPanel::unloadPanel() {
    // Another window's command may be running at its own pace.
    if (!Exchange::running()) SetPollInterval(NormalPollInterval);
}

void PresetPanel::setExchanging(bool on) {
    // busy_ is what refuseClose and a second Envia Presets click test.
    busy_ = on;
    Command3->setEnabled(!on);
    // An edit made now would be neither sent nor kept.
    for (const Param& p : params_) {
        if (p.text) p.text->setReadOnly(on);
        for (QRadioButton* b : {p.sim, p.nao})
            if (b) b->setEnabled(!on);
    }
}

bool PresetPanel::refuseClose() {
    if (!busy_) return false;
    platform::Beep();
    return true;
}

QLineEdit* PresetPanel::field(const QString& name) const {
    // Linear search by object name; if two controls share a name, the first one found is returned.
    for (const Param& p : params_)
        if (p.text && p.text->objectName() == name) return p.text;
    return nullptr;
}

QRadioButton* PresetPanel::option(const QString& name) const {
    for (const Param& p : params_) {
        if (p.sim && p.sim->objectName() == name) return p.sim;
        if (p.nao && p.nao->objectName() == name) return p.nao;
    }
    return nullptr;
}

QString PresetPanel::shown(int i) const {
    // An index out of range gives an empty string, as does an option pair with neither button
    // checked.
    if (i < 1 || i > count()) return {};
    const Param& p = params_[std::size_t(i - 1)];
    if (p.text) return p.text->text();
    if (p.sim->isChecked()) return p.sim->text();
    return p.nao->isChecked() ? p.nao->text() : QString();
}

void PresetPanel::showValues() {
    for (int i = 1; i <= count(); ++i) {
        Param& p = params_[std::size_t(i - 1)];
        // PresetValues is indexed from 1, one entry per parameter.
        const Integer value = PresetValues[std::size_t(i)];
        p.read = value;
        // held keeps the value even when it is unreadable, so the audit of a later send shows what
        // the controller reported.
        p.held = value;
        if (!Readable(value)) {
            // No field holds it and no frame carries it back: shown as unreadable, and
            // the send waits for a valid value typed in its place.
            p.read.reset();
            clearField(p, QStringLiteral("Valor lido ilegível (%1): digite um valor válido antes "
                                         "de enviar os presets.")
                              .arg(value));
            continue;
        }
        if (p.text) {
            // The typing limit limits typing: a value read is shown whole.
            const QString text = shownText(p.desc->kind, value);
            // Clearing first removes any earlier placeholder and tooltip and resets the limit
            // before it is raised.
            clearField(p, {});
            // QLineEdit cuts set text to its maximum length, so the limit grows to fit the shown
            // text; for example, 9999 shown in tenths as "999.9" still fits a field limited to 4
            // characters.
            p.text->setMaxLength(std::max(p.desc->maxLength, int(text.size())));
            p.text->setText(text);
            // Param::value compares the field with this text to tell whether the value was left
            // untouched.
            p.readText = text;
        } else {
            clearField(p, {});
            // Sim stands for 0; any other value shows as Não.
            p.sim->setChecked(value == 0);
            p.nao->setChecked(value != 0);
        }
    }
}

void PresetPanel::clearField(Param& p, const QString& unreadable) {
    // "????" as the reply's digits read; the whole story in the tooltip.
    const QString mark = unreadable.isEmpty() ? QString() : QStringLiteral("????");
    if (p.text) {
        p.text->clear();
        p.text->setMaxLength(p.desc->maxLength);
        p.text->setPlaceholderText(mark);
        p.text->setToolTip(unreadable);
        return;
    }
    for (QRadioButton* b : {p.sim, p.nao}) {
        b->setAutoExclusive(false);  // an exclusive pair cannot be unchecked
        b->setChecked(false);
        b->setAutoExclusive(true);
        b->setToolTip(unreadable);
    }
}

void PresetPanel::clearValues() {
    for (Param& p : params_) {
        p.read.reset();
        // held is forgotten too, so the audit of a later send says "não lido".
        p.held.reset();
        clearField(p, {});
    }
}

std::optional<Integer> PresetPanel::Param::value() const {
    // Untouched, the value read goes back as it came, whatever its display rule.
    if (read) {
        // Text still equal to what was shown counts as untouched and goes back as the exact value
        // read, without another pass through the display rule's conversion.
        if (text && text->text() == readText) return read;
        // An option pair still as read also returns the exact value; for example, 3 shown as Não
        // goes back as 3, not as whatever Não converts to.
        if (sim && sim->isChecked() == (*read == 0) && nao->isChecked() == (*read != 0))
            return read;
    }
    if (sim && !sim->isChecked() && !nao->isChecked()) return std::nullopt;  // neither chosen
    // sentValue handles the typed text; for an option the text is empty and only the Sim choice
    // counts.
    return sentValue(desc->kind, text ? text->text() : QString(), sim && sim->isChecked());
}

void PresetPanel::setSlot(int slot) {
    slot_ = slot;
    // The model is recorded now, so a send can tell whether the slot still holds the model that
    // was read.
    model_ = slot >= 1 && slot <= kSlots ? InstalledModel[slot] : 0;
    Label14->setText(QString::number(slot));
}

void PresetPanel::Command2_Click() {
    close();  // refused while busy; deleted once the click has returned
}

std::optional<std::array<Integer, 21>> PresetPanel::checkedValues() {
    // Index 0 stays 0; parameters occupy 1..count.
    std::array<Integer, 21> values{};
    bool valid = true;
    const QPointer<PresetPanel> self(this);
    for (int i = 1; i <= count(); ++i) {
        const std::optional<Integer> v = params_[std::size_t(i - 1)].value();
        if (v) {
            values[std::size_t(i)] = *v;
            continue;
        }
        valid = false;
        // Each bad field gets its own beep and message, and the wait notices are hidden so they do
        // not suggest that a send is under way.
        platform::Beep();
        Label12->hide();
        Label15->hide();
        platform::MsgBox(kInvalid, platform::Buttons::Ok, platform::Icon::Warning);
        // The modal message runs the event loop, during which the panel may be deleted; if it is,
        // nothing more is touched.
        if (!self) return std::nullopt;
    }
    if (!valid) return std::nullopt;
    return values;
}

void PresetPanel::Command3_Click() {
    if (busy_) {
        // A second click during an exchange only beeps.
        platform::Beep();
        return;
    }
    // The panel writes to the controller it was read from, whatever slot was chosen since.
    const int slot = slot_;
    // Nothing is sent for a slot out of range or while the exchange layer is ending.
    if (slot < 1 || slot > kSlots || Exchange::ending()) return;
    // A panel left open past its session sends for nobody: a person is asked again.
    if (!accounts::Check(accounts::Action::Presets,
                         QStringLiteral("Envia Presets do ") + audit::Subject(slot)))
        return;
    // Watched across modal messages and the exchange's callbacks, both of which may outlive the
    // panel.
    QPointer<PresetPanel> self(this);
    // From the first check to the last frame: the panel cannot close under its messages.
    auto busy = std::make_shared<std::unique_ptr<Exchanging>>(std::make_unique<Exchanging>(*this));
    // Two models share a panel: what counts is the model the values were read from.
    if (InstalledModel[slot] != model_ || describe(InstalledModel[slot]) != desc_) {
        // The refusal is audited as a send. Returning here drops the only owner of the busy guard,
        // so the panel is free again.
        audit::Event(audit::event::PresetsSent, slot,
                     QStringLiteral("recusado: o controlador não usa este painel"));
        platform::MsgBox(OtherModelText(slot), platform::Buttons::Ok, platform::Icon::Warning);
        return;
    }
    // The washer-dryer's times must carry their ":" before anything else is looked at.
    for (const Param& p : params_) {
        if (!p.desc->colonMessage) continue;
        // Only parameters whose description carries a colon message are checked, and those are
        // text fields: "12:30" passes, while "1230" and "1:30" do not.
        const QString t = p.text->text();
        if (t.size() < 3 || t[2] != ':') {
            platform::MsgBox(QString::fromUtf8(p.desc->colonMessage), platform::Buttons::Ok,
                             platform::Icon::Warning);
            return;
        }
    }
    // Every field is checked before anything goes out.
    const std::optional<std::array<Integer, 21>> values = checkedValues();
    // Checked again because the message boxes ran the event loop, during which the panel may have
    // closed or the session ended.
    if (!values || !self || Exchange::ending()) return;

    const int n = count();
    // Each parameter as the controller held it (when known) and as it goes out; of the
    // password only whether it changes.
    QStringList changes;
    for (int i = 1; i <= n; ++i) {
        const Param& p = params_[std::size_t(i - 1)];
        const Integer sent = (*values)[std::size_t(i)];
        QString change;
        if (isPassword(*p.desc))
            change = !p.held           ? QStringLiteral("senha enviada")
                     : *p.held == sent ? QStringLiteral("senha mantida")
                                       : QStringLiteral("senha alterada");
        else
            change = QStringLiteral("%1 → %2")
                         .arg(p.held ? QString::number(*p.held) : QStringLiteral("não lido"))
                         .arg(sent);
        changes << QStringLiteral("%1: %2").arg(i).arg(change);
    }

    // Two request frames carry each parameter, each answered. The exchange holds its own
    // copy: nothing done meanwhile changes what goes out.
    ExchangeRequest r;
    r.slot = slot;
    r.interval = kExchangeInterval;
    for (int i = 1; i <= n; ++i)
        r.steps.push_back(ExchangeStep{Integer(10 + i), (*values)[std::size_t(i)], 2});
    r.subject = QStringLiteral("o envio dos parâmetros");
    const bool guardsStatus = desc_->guardsStatusLabel;
    // Label15 shows the parameter now moving. With i counting steps from 0, it shows 2 after step
    // 0, and it is left unchanged after the last step.
    r.stepDone = [self, n](int i) {
        if (self && i + 1 < n) self->Label15->setText(QString::number(i + 2));
    };
    r.finished = [self, slot, n, values, changes, busy, guardsStatus](const ExchangeResult& run) {
        // Freed first, so the panel can close or send again whatever follows.
        busy->reset();
        // Only the parameters that went out become held, and only while the panel still shows the
        // same slot.
        if (self && self->slot_ == slot)
            for (int i = 1; i <= run.stepsDone; ++i)
                self->params_[std::size_t(i - 1)].held = (*values)[std::size_t(i)];
        QString sent = QStringLiteral("%1 de %2 enviados").arg(run.stepsDone).arg(n);
        if (run.outcome != ExchangeOutcome::Done) sent += QStringLiteral(", ") + OutcomeWords(run);
        audit::Event(audit::event::PresetsSent, slot,
                     sent + QStringLiteral(": ") + changes.join(QStringLiteral(", ")));
        // An ended run returns no text after its audit and leaves the notices as they are.
        if (run.outcome == ExchangeOutcome::Ended) return QString();
        if (self) {
            self->Label12->hide();
            self->Label15->hide();
        }
        // On every outcome except Ended, the main window's status label is shown again.
        if (guardsStatus) showStatusLabel(slot, true);
        return EnvioParcial(run.stepsDone, n);
    };
    QString refusal;
    // When the exchange is refused, only the reason is audited; no values are stored and no
    // notices are shown.
    if (!StartExchange(std::move(r), &refusal)) {
        audit::Event(audit::event::PresetsSent, slot, refusal);
        return;
    }
    // PresetValues takes the sent values as soon as the exchange starts, before any reply arrives.
    for (int i = 1; i <= n; ++i) PresetValues[std::size_t(i)] = (*values)[std::size_t(i)];
    if (guardsStatus) showStatusLabel(slot, false);
    // The first parameter is under way; stepDone moves the number forward.
    Label15->setText(QStringLiteral("1"));
    Label12->show();
    Label15->show();
}

}  // namespace presets
