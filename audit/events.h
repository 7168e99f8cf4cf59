#pragma once
// The trail's vocabulary: every event name and every word its readers look for.
#include <QString>
#include <QStringList>

namespace audit {

// Event names as the trail spells them.
namespace event {
inline const QString ProgramStarted = QStringLiteral("programa iniciado");
inline const QString ProgramStopped = QStringLiteral("programa encerrado");
inline const QString UncleanStop = QStringLiteral("encerramento não registrado");
inline const QString PortOpened = QStringLiteral("porta aberta");
inline const QString PortLost = QStringLiteral("porta perdida");
inline const QString PortBack = QStringLiteral("porta restabelecida");
inline const QString Command = QStringLiteral("comando");
inline const QString CommandOutcome = QStringLiteral("resultado do comando");
inline const QString PresetsRead = QStringLiteral("parâmetros lidos");
inline const QString PresetsSent = QStringLiteral("parâmetros enviados");
inline const QString WrongPassword = QStringLiteral("senha incorreta");
inline const QString PasswordTimeout = QStringLiteral("tempo da senha esgotado");
inline const QString InstallationChanged = QStringLiteral("instalação alterada");
inline const QString PortChanged = QStringLiteral("porta alterada");
inline const QString FolderChanged = QStringLiteral("pasta de dados alterada");
inline const QString RecordsHeld = QStringLiteral("registros retidos");
inline const QString RecordsWrittenAfterHold = QStringLiteral("registros gravados após retenção");
// Records still held in memory when the operator chose to leave.
inline const QString RecordsDiscarded = QStringLiteral("registros descartados ao sair");
// ZUNO.CFG written by the program, and found at a start other than the trail last held it.
inline const QString ConfigWritten = QStringLiteral("configuração gravada");
inline const QString ConfigChangedOutside =
    QStringLiteral("configuração alterada fora do programa");
inline const QString Silent = QStringLiteral("sem comunicação");
inline const QString Answering = QStringLiteral("comunicação restabelecida");
// The program itself stops listening to every controller, and listens again.
inline const QString Suspended = QStringLiteral("comunicação suspensa");
inline const QString Resumed = QStringLiteral("comunicação retomada");
inline const QString CycleStarted = QStringLiteral("início de ciclo");
inline const QString CycleEnded = QStringLiteral("fim de ciclo");
// A running cycle's controller shows another phase: "fase 7: Esterilizando".
inline const QString PhaseChanged = QStringLiteral("mudança de fase");
inline const QString AlarmAcknowledged = QStringLiteral("alarme reconhecido");
inline const QString Recorded = QStringLiteral("registro gravado");
// Bytes a data file held past its last journalled record when the program found it had
// stopped without its stop line.
inline const QString RecoveredAfterCut = QStringLiteral("registro recuperado após queda");
// The clock read earlier than the chain's last entry.
inline const QString ClockChanged = QStringLiteral("relógio alterado");
// The spill file of the last exit no longer held what was written to it.
inline const QString SpillAltered = QStringLiteral("trilha pendente alterada");
// A report printed, saved as PDF or exported as CSV: which, of which file, where to.
inline const QString ReportIssued = QStringLiteral("relatório emitido");
// Personal accounts. Each of these lines carries the accounts file's SHA-256 as it stands
// after the line's event: the trail's last one is the file the program last wrote.
inline const QString AccountsOn = QStringLiteral("contas de usuário ativadas");
inline const QString AccountCreated = QStringLiteral("usuário criado");
inline const QString AccountChanged = QStringLiteral("usuário alterado");
inline const QString AccountDisabled = QStringLiteral("usuário desativado");
inline const QString AccountEnabled = QStringLiteral("usuário reativado");
inline const QString PasswordReset = QStringLiteral("senha de usuário redefinida");
inline const QString PasswordChanged = QStringLiteral("senha de usuário alterada");
inline const QString SessionLimitChanged = QStringLiteral("tempo de sessão alterado");
inline const QString Login = QStringLiteral("entrada de usuário");
inline const QString Logout = QStringLiteral("saída de usuário");
inline const QString LoginRefused = QStringLiteral("entrada recusada");
inline const QString AccountLocked = QStringLiteral("usuário bloqueado");
inline const QString AccessRefused = QStringLiteral("acesso negado");
// An electronic signature of a data file: its meaning first (signature::), then the file.
inline const QString Signed = QStringLiteral("assinatura");
// The accounts file as found in a data folder's trail for the first time (a new folder).
inline const QString AccountsHere = QStringLiteral("arquivo de usuários registrado");
inline const QString AccountsChangedOutside =
    QStringLiteral("arquivo de usuários alterado fora do programa");
}  // namespace event

// Every event of the accounts file, whose lines carry its SHA-256.
inline const QStringList kAccountEvents{event::AccountsOn,      event::AccountCreated,
                                        event::AccountChanged,  event::AccountDisabled,
                                        event::AccountEnabled,  event::PasswordReset,
                                        event::PasswordChanged, event::SessionLimitChanged,
                                        event::Login,           event::Logout,
                                        event::LoginRefused,    event::AccountLocked,
                                        event::AccessRefused,   event::Signed,
                                        event::AccountsHere,    event::AccountsChangedOutside};
// The accounts file as the program names it, beside the configuration.
inline const QString kAccountsFile = QStringLiteral("C:\\ZUNO\\USUARIOS.CFG");

// A signature the program would not take for a data file, and why.
namespace event {
inline const QString SignatureRefused = QStringLiteral("assinatura recusada");
}  // namespace event

// What a signature means, fixed by the button that made it.
namespace signature {
inline const QString Conferred = QStringLiteral("Conferido");
inline const QString Released = QStringLiteral("Liberado para uso");
inline const QString Rejected = QStringLiteral("Reprovado");
}  // namespace signature

// What an alarm is about, as its acknowledgement says it.
namespace alarm {
inline const QString Silent = QStringLiteral("sem comunicação");
}  // namespace alarm

// Why the program stopped listening, and what ended it.
namespace suspension {
inline const QString WindowOpen = QStringLiteral("janela de instalação aberta");
inline const QString WindowClosed = QStringLiteral("janela de instalação fechada");
inline const QString PortClosed = QStringLiteral("porta fechada");
inline const QString PortOpen = QStringLiteral("porta aberta");
}  // namespace suspension

// How a cycle ended, as the trail and the reports say it.
namespace outcome {
inline const QString Completed = QStringLiteral("concluído");
inline const QString Aborted = QStringLiteral("abortado");
inline const QString CommunicationLost = QStringLiteral("comunicação perdida");
inline const QString ProgramLeft = QStringLiteral("programa encerrado");
// Ended at the controller before its last phase, without an abort phase shown.
inline const QString Interrupted = QStringLiteral("interrompido no controlador");
}  // namespace outcome

}  // namespace audit
