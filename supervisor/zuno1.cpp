#include "supervisor/zuno1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "supervisor/audit.h"
#include "supervisor/cycles.h"

namespace ZUNO1 {

void KeepUnreadableConfig(const QString& why) {
    // Kept under a free name beside it, as the installation it held may be needed again.
    const QString source = platform::resolvePath(kConfigPath);
    QString kept;
    QString keptCause;
    for (int n = 1; kept.isEmpty() && keptCause.isEmpty(); ++n) {
        const QString name = QStringLiteral("C:\\ZUNO\\ZUNO-ILEGIVEL%1.CFG")
                                 .arg(n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QFileInfo target(platform::resolvePath(name));
        if (target.exists() || target.isSymLink()) continue;
        QFile file(source);
        if (file.rename(target.filePath()))
            kept = name;
        else
            keptCause = file.errorString();
    }
    QString where;
    if (kept.isEmpty())
        where = QStringLiteral(
                    "O arquivo com defeito não pôde ser guardado (%1) e será "
                    "substituído.")
                    .arg(keptCause);
    else
        where = QStringLiteral("O arquivo com defeito foi guardado como %1.").arg(kept);
    platform::MsgBox(
        QStringLiteral("O arquivo de configuração %1 não pôde ser lido: %2.\n\n"
                       "Os controladores instalados, a porta serial, a senha de acesso e a pasta "
                       "dos dados voltam aos valores iniciais: nenhum controlador instalado, "
                       "senha de fábrica, pasta C:\\ZUNO\\. %3\n\n"
                       "Refaça a instalação em \"Configuração\", \"Controladores\" e escolha a "
                       "pasta dos dados em \"Configuração\", \"Caminho\".")
            .arg(kConfigPath, why, where),
        platform::Buttons::Ok, platform::Icon::Warning, kMainTitle);
}

bool GravaConfig() {
    const QString target = platform::resolvePath(kConfigPath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QByteArray text = ConfigText();
    // Unbuffered: a short write (full disk) shows in write()'s count; a buffered one
    // would be dropped at commit and a cut file would replace the good one.
    QSaveFile file(target);
    // A short write is written on until a call fails: that call names the cause (a full
    // disk, a size limit), where the short count alone tells none.
    const auto writeAll = [&] {
        for (qsizetype done = 0; done < text.size();) {
            const qint64 n = file.write(text.constData() + done, text.size() - done);
            if (n <= 0) return false;
            done += n;
        }
        return true;
    };
    const bool saved =
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeAll() && file.commit();
    if (!saved) {
        const QString cause = file.error() != QFileDevice::NoError
                                  ? file.errorString()
                                  : QStringLiteral("gravação incompleta");
        platform::MsgBox(QStringLiteral("Não foi possível gravar a configuração em %1 (%2).\n"
                                        "As alterações não foram salvas.")
                             .arg(kConfigPath, cause),
                         platform::Buttons::Ok, platform::Icon::Warning, kMainTitle);
    }
    return saved;
}

// --- exchanges ------------------------------------------------------------------

namespace {
int pollIntervalNow = 1000;
std::function<void(int)> applyPollInterval;
}  // namespace

void SetPollInterval(int ms) {
    pollIntervalNow = ms;
    if (applyPollInterval) applyPollInterval(std::max(1, ms / std::max(1, PollSpeedup)));
}

int PollInterval() {
    return pollIntervalNow;
}

void SetPollIntervalTarget(std::function<void(int)> apply) {
    applyPollInterval = std::move(apply);
}

int ExchangeStepTimeout() {
    int polled = 0;  // polls per round: the installed slots, plus slot 1 closing the round
    for (int s = 1; s <= kSlots; ++s)
        if (InstalledModel[s] != 0) ++polled;
    polled = InstalledModel[1] != 0 ? polled : polled + 1;
    return std::max(3000, 3 * polled * PollInterval());
}

QString NoAnswerText(int slot) {
    const int model = slot >= 1 && slot <= kSlots ? InstalledModel[slot] : 0;
    return QStringLiteral(
               "O controlador %1 (%2) não respondeu.\n"
               "O comando foi cancelado. Verifique se o controlador está ligado "
               "e conectado à linha serial.")
        .arg(slot)
        .arg(installCaption(model));
}

bool RefuseWhileExchanging(const QString& title) {
    if (!Exchange::running()) return false;
    platform::MsgBox(BusyText(), platform::Buttons::Ok, platform::Icon::Warning, title);
    return true;
}

QString BusyText() {
    return QStringLiteral("Aguarde: uma comunicação com o controlador está em andamento.");
}

QString PollingHeldText() {
    return QStringLiteral(
        "A comunicação com os controladores está parada enquanto a janela "
        "\"Instalação de Equipamentos\" estiver aberta.\nFeche essa janela e repita o comando.");
}

QString InterruptedText() {
    return QStringLiteral("A comunicação em andamento foi interrompida por \"Aborta Ciclo\".");
}

Exchange::Exchange(int slot, bool isAbort) {
    if (PollingHeld) {  // no frame would go out: the controller is not at fault
        refusal_ = QStringLiteral("recusado: comunicação parada pela janela de instalação");
        platform::MsgBox(PollingHeldText(), platform::Buttons::Ok, platform::Icon::Warning,
                         kMainTitle);
        return;
    }
    if (active_ != 0 && !isAbort) {
        refusal_ = QStringLiteral("recusado: outra comunicação em andamento");
        platform::MsgBox(BusyText(), platform::Buttons::Ok, platform::Icon::Warning, kMainTitle);
        return;
    }
    id_ = ++counter_;
    active_ = id_;
    slot_ = slot;
    foundSelected_ = SelectedSlot;
    SelectedSlot = Integer(slot);
}

Exchange::~Exchange() {
    if (id_ == 0) return;
    if (active_ == id_) active_ = 0;
    // An abort that interrupted this one has ended before it: the order is a stack.
    SelectedSlot = foundSelected_;
}

ExchangeOutcome Exchange::handOver() const {
    const auto waitFor = [this](PerSlot<Integer>& flag) {
        flag[slot_] = 1;
        const bool done =
            platform::WaitUntil([&] { return ending_ || interrupted() || flag[slot_] != 1; },
                                std::chrono::milliseconds(ExchangeStepTimeout()));
        if (ending_) return ExchangeOutcome::Ended;
        if (interrupted()) return ExchangeOutcome::Interrupted;
        if (!done) {
            flag[slot_] = 0;
            return ExchangeOutcome::NoAnswer;
        }
        return ExchangeOutcome::Done;
    };
    if (const ExchangeOutcome e = waitFor(SendFlag); e != ExchangeOutcome::Done) return e;
    return waitFor(ReplyFlag);
}

ExchangeOutcome EnviaComando(Integer code) {
    return EnviaComando(code, SelectedSlot);
}

ExchangeRun RunExchange(const Exchange& exchange, int interval, int steps,
                        const std::function<ExchangeStep(int i)>& step,
                        const std::function<void(int i)>& done, Integer leave) {
    const int slot = exchange.slot();
    SetPollInterval(interval);
    ExchangeRun run{ExchangeOutcome::Done, 0};
    for (int i = 0; i < steps && run.outcome == ExchangeOutcome::Done; ++i) {
        const ExchangeStep s = step(i);
        CommandCode[slot] = s.code;
        CommandValue = s.value;
        for (int k = 0; k < s.frames && run.outcome == ExchangeOutcome::Done; ++k)
            run.outcome = exchange.handOver();
        if (run.outcome != ExchangeOutcome::Done) break;
        ++run.stepsDone;
        if (done) done(i);
    }
    CommandValue = 0;
    CommandCode[slot] = run.outcome == ExchangeOutcome::Done ? leave : 0;
    if (run.outcome == ExchangeOutcome::Done || run.outcome == ExchangeOutcome::NoAnswer)
        SetPollInterval(NormalPollInterval);
    return run;
}

void ReportExchange(int slot, ExchangeOutcome outcome, const QString& extra) {
    const QString tail = extra.isEmpty() ? QString() : '\n' + extra;
    if (outcome == ExchangeOutcome::NoAnswer)
        platform::MsgBox(NoAnswerText(slot) + tail, platform::Buttons::Ok, platform::Icon::Warning,
                         kMainTitle);
    else if (outcome == ExchangeOutcome::Interrupted)
        platform::MsgBox(InterruptedText() + tail, platform::Buttons::Ok,
                         platform::Icon::Information, kMainTitle);
}

QString OutcomeWords(ExchangeOutcome outcome) {
    switch (outcome) {
        case ExchangeOutcome::Done:
            return QStringLiteral("entregue");
        case ExchangeOutcome::NoAnswer:
            return QStringLiteral("sem resposta");
        case ExchangeOutcome::Interrupted:
            return QStringLiteral("interrompido por Aborta Ciclo");
        case ExchangeOutcome::Refused:
            return QStringLiteral("recusado");
        case ExchangeOutcome::Ended:
            return QStringLiteral("interrompido: programa encerrado");
    }
    return {};
}

ExchangeOutcome EnviaComando(Integer code, int slot, const QString& caption) {
    if (Exchange::ending()) return ExchangeOutcome::Ended;
    if (slot < 1 || slot > kSlots) return ExchangeOutcome::Refused;
    const bool isAbort = code == kAbortCode;
    const QString what = (caption.isEmpty() ? QString() : caption + QStringLiteral(", ")) +
                         QStringLiteral("código %1").arg(code);
    audit::Event(audit::event::Command, slot, what);
    Exchange exchange(slot, isAbort);
    if (!exchange.accepted()) {
        audit::Event(audit::event::CommandOutcome, slot,
                     what + QStringLiteral(", ") + exchange.refusal());
        return ExchangeOutcome::Refused;
    }
    if (isAbort) cycles::AbortAsked(slot);
    const ExchangeOutcome outcome = RunExchange(exchange, 500, 1, [code](int) {
                                        return ExchangeStep{code, 0, 2};
                                    }).outcome;
    if (isAbort) cycles::AbortDone(slot, outcome == ExchangeOutcome::Done);
    // Leaving: the trail has closed with the program's end.
    if (outcome != ExchangeOutcome::Ended)
        audit::Event(audit::event::CommandOutcome, slot,
                     what + QStringLiteral(", ") + OutcomeWords(outcome));
    ReportExchange(slot, outcome);
    return outcome;
}

}  // namespace ZUNO1
