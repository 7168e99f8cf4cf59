/*
 * Runs at most one command exchange with a controller at a time, through shared globals.
 * StartExchange vets a request, selects its slot and loads its first step into CommandCode and
 * CommandValue. AdvanceExchange then walks each step's frames as the slot's SendFlag and then its
 * ReplyFlag drop from 1. A single-shot deadline ends a wait that runs too long as NoAnswer, and
 * finishRunning restores the selection and poll interval and reports through the request's
 * finished callback.
 */
#include "supervisor/exchange.h"

#include <QCoreApplication>
#include <QTimer>
#include <optional>

#include "accounts/session.h"
#include "accounts/store.h"
#include "platform/dialogs.h"
#include "supervisor/audit.h"
#include "supervisor/cycles.h"

namespace ZUNO1 {

namespace {

constexpr int kMaxCode = 99;     // two digits in the request frame
constexpr int kMaxValue = 9999;  // four digits

enum class Awaiting { Frame, Reply };

// The exchange in progress. foundSelected keeps SelectedSlot from before it so finishRunning can
// restore it, and step indexes request.steps.
struct Running {
    ExchangeRequest request;
    Integer foundSelected = 0;
    std::size_t step = 0;
    int frame = 0;  // frames of the step answered so far
    Awaiting awaiting = Awaiting::Frame;
    ExchangeResult result;

    int slot() const { return request.slot; }
    const ExchangeStep& current() const { return request.steps[step]; }
};

std::optional<Running> active;
// Set by endAll and during ResetExchanges. While it is set, new exchanges are refused,
// EnviaComando returns false and queued operator messages are dropped.
bool leaving = false;
unsigned long startedCount = 0;

void finishRunning(ExchangeOutcome outcome, int bySlot);

// One timer for the one running exchange; it outlives every window.
QTimer& deadline() {
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, [] {
            if (!active) return;
            // Nothing waits for the flag any more.
            const int s = active->slot();
            (active->awaiting == Awaiting::Frame ? SendFlag : ReplyFlag)[s] = 0;
            // Ends in the time-out's own turn, whatever dialog is open.
            finishRunning(ExchangeOutcome::NoAnswer, 0);
        });
        return t;
    }();
    return *timer;
}

// Raises the flag for what is awaited and restarts the deadline, so each frame and each reply gets
// a full ExchangeStepTimeout of its own rather than sharing one for the whole exchange.
void expect(Awaiting what) {
    Running& a = *active;
    a.awaiting = what;
    (what == Awaiting::Frame ? SendFlag : ReplyFlag)[a.slot()] = 1;
    deadline().start(ExchangeStepTimeout());
}

// Puts the current step's code in the slot's CommandCode and its value in the shared CommandValue,
// and restarts the frame count. framesCarried also restarts, so it counts the current step's
// frames only.
void loadStep() {
    Running& a = *active;
    CommandCode[a.slot()] = a.current().code;
    CommandValue = a.current().value;
    a.frame = 0;
    a.result.framesCarried = 0;
    expect(Awaiting::Frame);
}

// The slot must be 1..kSlots and there must be at least one step. Each step needs code 0..99,
// value 0..9999 and at least one frame, and the leave code must be 0..99.
bool fitsTheFrame(const ExchangeRequest& r) {
    if (r.slot < 1 || r.slot > kSlots || r.steps.empty()) return false;
    for (const ExchangeStep& s : r.steps)
        if (s.code < 0 || s.code > kMaxCode || s.value < 0 || s.value > kMaxValue || s.frames < 1)
            return false;
    return r.leave >= 0 && r.leave <= kMaxCode;
}

// The operator's message, after the turn that ended the exchange.
void tellLater(const QString& text, platform::Icon icon) {
    // Posted with zero delay so the dialog opens after the caller's turn. leaving is read when it
    // runs, so a message still queued once leaving is set is dropped.
    QTimer::singleShot(0, QCoreApplication::instance(), [text, icon] {
        if (!leaving) platform::MsgBox(text, platform::Buttons::Ok, icon, kMainTitle);
    });
}

QString modelOf(int slot) {
    return installCaption(slot >= 1 && slot <= kSlots ? InstalledModel[slot] : 0);
}

void finishRunning(ExchangeOutcome outcome, int bySlot) {
    if (!active) return;
    // Moves the state out and clears active before anything else, so the finished callback sees no
    // exchange running.
    Running a = std::move(*active);
    active.reset();
    deadline().stop();
    const int s = a.slot();
    CommandValue = 0;
    // A delivered exchange leaves request.leave as the slot's command code; any other ending
    // leaves 0.
    CommandCode[s] = outcome == ExchangeOutcome::Done ? a.request.leave : 0;
    for (PerSlot<Integer>* flag : {&SendFlag, &ReplyFlag})
        if ((*flag)[s] == 1) (*flag)[s] = 0;
    SelectedSlot = a.foundSelected;
    SetPollInterval(NormalPollInterval);
    a.result.outcome = outcome;
    a.result.interruptedBySlot = bySlot;
    // finished runs for every outcome. Its text is added on its own line to the operator's
    // message.
    const QString extra = a.request.finished ? a.request.finished(a.result) : QString();
    if (outcome != ExchangeOutcome::NoAnswer && outcome != ExchangeOutcome::Interrupted) return;
    const QString text = ExchangeMessage(a.request, a.result);
    tellLater(extra.isEmpty() ? text : text + '\n' + extra, outcome == ExchangeOutcome::NoAnswer
                                                                ? platform::Icon::Warning
                                                                : platform::Icon::Information);
}

}  // namespace

bool StartExchange(ExchangeRequest request, QString* refusal) {
    const auto refuse = [refusal](const QString& why, const QString& text) {
        if (refusal) *refusal = why;
        if (!text.isEmpty())
            platform::MsgBox(text, platform::Buttons::Ok, platform::Icon::Warning, kMainTitle);
        return false;
    };
    if (leaving) return refuse(QStringLiteral("recusado: programa encerrado"), {});
    if (PollingHeld)  // no frame would go out: the controller is not at fault
        return refuse(QStringLiteral("recusado: comunicação parada pela janela de instalação"),
                      PollingHeldText());
    // Runs only when the request names a model and a slot in range. An abort needs any installed
    // model; other commands need exactly the model the window was opened for.
    if (request.model != 0 && request.slot >= 1 && request.slot <= kSlots) {
        const int installed = InstalledModel[request.slot];
        if (request.isAbort ? !isModel(installed) : installed != request.model)
            return refuse(QStringLiteral("recusado: a instalação do controlador mudou"),
                          ModelChangedText(request.slot, request.model));
    }
    // An abort is never refused as busy: it interrupts the running exchange below. That happens
    // only after its own values fit, so an abort that does not fit leaves the running one alone.
    if (active && !request.isAbort)
        return refuse(QStringLiteral("recusado: outra comunicação em andamento"), BusyText());
    if (!fitsTheFrame(request))
        return refuse(QStringLiteral("recusado: valor fora do quadro de comando"),
                      QStringLiteral("O comando não foi enviado: um valor não cabe no quadro "
                                     "de comando (código de 0 a 99, valor de 0 a 9999)."));
    if (active) finishRunning(ExchangeOutcome::Interrupted, request.slot);
    active.emplace();
    ++startedCount;
    active->request = std::move(request);
    active->foundSelected = SelectedSlot;
    SelectedSlot = Integer(active->slot());
    SetPollInterval(active->request.interval);
    loadStep();
    return true;
}

void AdvanceExchange() {
    // Each call moves at most one stage, because expect raises the flag the next pass reads. With
    // frames 2: frame sent (framesCarried 1), reply (frame 1 < 2), frame sent (framesCarried 2),
    // reply (frame 2), step done.
    while (active) {
        Running& a = *active;
        const int s = a.slot();
        if (a.awaiting == Awaiting::Frame) {
            if (SendFlag[s] == 1) return;
            ++a.result.framesCarried;
            expect(Awaiting::Reply);
            continue;
        }
        if (ReplyFlag[s] == 1) return;
        if (++a.frame < a.current().frames) {
            expect(Awaiting::Frame);
            continue;
        }
        const int done = int(a.step);
        ++a.result.stepsDone;
        if (a.request.stepDone) a.request.stepDone(done);
        if (!active) return;
        // After the last step the exchange ends Done, leaving request.leave as the command code;
        // otherwise the next step loads.
        if (++active->step == active->request.steps.size()) {
            finishRunning(ExchangeOutcome::Done, 0);
            return;
        }
        loadStep();
    }
}

// While its exchange runs, a slot shows the current step. A selected slot otherwise shows whatever
// CommandCode and CommandValue hold, and any other slot shows (0, 0).
std::pair<Integer, Integer> PendingCommand(int s) {
    if (active && active->slot() == s) return {active->current().code, active->current().value};
    if (SelectedSlot == s) return {CommandCode[s], CommandValue};
    return {0, 0};
}

// Ends any exchange silently, since Ended shows no message, and then accepts exchanges again.
// endAll instead keeps leaving set until resetEnding.
void ResetExchanges() {
    leaving = true;
    finishRunning(ExchangeOutcome::Ended, 0);
    leaving = false;
}

bool Exchange::running() {
    return active.has_value();
}

bool Exchange::available() {
    return !active && !PollingHeld && !leaving;
}

int Exchange::slot() {
    return active ? active->slot() : 0;
}

unsigned long Exchange::started() {
    return startedCount;
}

void Exchange::endAll() {
    leaving = true;
    finishRunning(ExchangeOutcome::Ended, 0);
}

bool Exchange::ending() {
    return leaving;
}

void Exchange::resetEnding() {
    leaving = false;
}

int ExchangeStepTimeout() {
    int polled = 0;  // polls per round: the installed slots, plus slot 1 closing the round
    for (int s = 1; s <= kSlots; ++s)
        if (InstalledModel[s] != 0) ++polled;
    // A round always includes slot 1, so one poll is added when slot 1 is not installed. With
    // slots 2 and 3 installed at 500 ms this gives 3 polls and 3 × 3 × 500 = 4500 ms; slot 1 alone
    // at 200 ms gives 600, raised to 3000.
    polled = InstalledModel[1] != 0 ? polled : polled + 1;
    return std::max(3000, 3 * polled * PollInterval());
}

QString NoAnswerText(int slot) {
    return QStringLiteral(
               "O controlador %1 (%2) não respondeu.\n"
               "O comando foi cancelado. Verifique se o controlador está ligado "
               "e conectado à linha serial.")
        .arg(slot)
        .arg(modelOf(slot));
}

QString UnconfirmedText(int slot) {
    return QStringLiteral(
               "O comando foi enviado ao controlador %1 (%2), mas ele não confirmou o "
               "recebimento.\nVerifique no controlador se o comando foi executado, e se ele está "
               "ligado e conectado à linha serial.")
        .arg(slot)
        .arg(modelOf(slot));
}

QString BusyText() {
    return QStringLiteral("Aguarde: uma comunicação com o controlador está em andamento.");
}

QString PollingHeldText() {
    return QStringLiteral(
        "A comunicação com os controladores está parada enquanto a janela "
        "\"Instalação de Equipamentos\" estiver aberta.\nFeche essa janela e repita o comando.");
}

QString ModelChangedText(int slot, int model) {
    return QStringLiteral(
               "A instalação do controlador %1 mudou: esta janela é do %2.\n"
               "O comando não foi enviado.")
        .arg(slot)
        .arg(installCaption(model));
}

QString InterruptedText(const QString& subject, int slot, int bySlot) {
    return QStringLiteral(
               "\"Aborta Ciclo\" do controlador %1 (%2) interrompeu %3 do "
               "controlador %4 (%5).")
        .arg(bySlot)
        .arg(modelOf(bySlot), subject)
        .arg(slot)
        .arg(modelOf(slot));
}

bool RefuseWhileExchanging(const QString& title) {
    if (!Exchange::running()) return false;
    platform::MsgBox(BusyText(), platform::Buttons::Ok, platform::Icon::Warning, title);
    return true;
}

// The message is unconfirmed when a frame of the current step went out and the request is not
// read-only; otherwise it is plain no answer.
QString ExchangeMessage(const ExchangeRequest& request, const ExchangeResult& result) {
    const int slot = request.slot;
    switch (result.outcome) {
        case ExchangeOutcome::NoAnswer:
            return result.framesCarried > 0 && !request.readsOnly ? UnconfirmedText(slot)
                                                                  : NoAnswerText(slot);
        case ExchangeOutcome::Interrupted:
            return InterruptedText(request.subject, slot, result.interruptedBySlot);
        default:
            return {};
    }
}

QString OutcomeWords(const ExchangeResult& result) {
    switch (result.outcome) {
        case ExchangeOutcome::Done:
            return QStringLiteral("entregue");
        case ExchangeOutcome::NoAnswer:
            return result.framesCarried == 0 ? QStringLiteral("sem resposta")
                                             : QStringLiteral("enviado sem confirmação");
        case ExchangeOutcome::Interrupted:
            return QStringLiteral("interrompido por Aborta Ciclo do controlador %1")
                .arg(result.interruptedBySlot);
        case ExchangeOutcome::Refused:
            return QStringLiteral("recusado");
        case ExchangeOutcome::Ended:
            return QStringLiteral("interrompido: programa encerrado");
    }
    return {};
}

bool EnviaComando(Integer code) {
    return EnviaComando(code, SelectedSlot);
}

bool EnviaComando(Integer code, int slot, const QString& caption, int model) {
    // Refused without any audit line while the program is leaving or the slot is out of range.
    if (Exchange::ending() || slot < 1 || slot > kSlots) return false;
    const QString who = caption.isEmpty() ? audit::Subject(slot)
                                          : caption + QStringLiteral(" do ") + audit::Subject(slot);
    const bool isAbort = code == kAbortCode;
    // An abort stops a load going wrong: it never waits for a login, whoever is at the
    // machine. An idle session ends first, so the line names nobody who has left.
    if (isAbort) {
        accounts::CheckIdle();
        accounts::Touch();
    } else if (!accounts::Check(accounts::Action::CycleCommand, who)) {
        return false;
    }
    QString what = (caption.isEmpty() ? QString() : caption + QStringLiteral(", ")) +
                   QStringLiteral("código %1").arg(code);
    if (accounts::Enabled() && !accounts::CurrentSession())
        what += QStringLiteral(", sem usuário conectado");
    // Logged before the exchange starts, so a refusal below gets its own outcome line after it.
    audit::Event(audit::event::Command, slot, what);
    ExchangeRequest r;
    r.slot = slot;
    r.isAbort = isAbort;
    r.model = model;
    r.interval = 500;
    r.steps = {ExchangeStep{code, 0, 2}};
    r.subject = caption.isEmpty() ? QStringLiteral("o comando %1").arg(code)
                                  : QStringLiteral("o comando \"%1\"").arg(caption);
    // Logs the outcome for every ending, and for an abort tells cycles whether it was delivered.
    // Its empty text adds nothing to the operator's message.
    r.finished = [slot, what, isAbort](const ExchangeResult& result) {
        if (isAbort) cycles::AbortDone(slot, result.outcome == ExchangeOutcome::Done);
        audit::Event(audit::event::CommandOutcome, slot,
                     what + QStringLiteral(", ") + OutcomeWords(result));
        return QString();
    };
    QString refusal;
    if (!StartExchange(std::move(r), &refusal)) {
        audit::Event(audit::event::CommandOutcome, slot, what + QStringLiteral(", ") + refusal);
        return false;
    }
    // Called after StartExchange on purpose. An abort that interrupts an earlier abort on the same
    // slot first runs that one's finished, whose AbortDone clears abortGoingOut; this call then
    // sets it again.
    if (isAbort) cycles::AbortAsked(slot);
    return true;
}

}  // namespace ZUNO1
