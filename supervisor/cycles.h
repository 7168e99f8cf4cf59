#pragma once
// Each controller's cycles as the audit trail tells them: the start at the first reply
// showing a cycle (any status but 99; "já em andamento" when that is the program's first
// reply from it), each phase it moves into ("mudança de fase"), the end with its outcome,
// the data file the logger started meanwhile ("não gravado" while none of it is on the
// disk) and the spans the controller was not heard in between; and each controller going silent and
// answering again, under a running cycle with its file and the span, so that a crash that loses the
// end line keeps them.
//
// An end seen is "abortado" when the program's abort was delivered or the controller showed
// its abort phase, "concluído" when it showed one of its model's last phases, and otherwise
// "interrompido no controlador" with the last phase it showed.
//
// A cycle whose controller went silent stays open: it goes on when the controller
// answers with a cycle, and ends "comunicação perdida" when it answers with none (its
// end was not seen) or when the program leaves while it is still silent.
//
// While the program itself does not listen (polling held, the port closed), every running
// cycle is unheard as if its controller were silent, from its last reply to its next.
#include <QList>
#include <QString>
#include <utility>

namespace cycles {

// A reply accepted from an installed slot.
void Replied(int slot, int status, int phase);
// The slot counts as not answering (the silence alarm of a running cycle, or "Off
// Line"), or is no longer polled under a running cycle: told once until it answers.
void Silent(int slot);
// An abort command goes out to the slot: a cycle seen ending meanwhile was aborted.
void AbortAsked(int slot);
// The abort's exchange ended; delivered, the running cycle ends "abortado" whenever its
// end is seen.
void AbortDone(int slot, bool delivered);
bool Running(int slot);

// Why the program hears no controller at all.
enum class Suspension { PollingHeld, PortClosed };
// The program stops listening for that reason; told once per reason.
void Suspend(Suspension why);
// That reason is over; told when no other is left.
void Resume(Suspension why);
// The program leaves: running cycles end ("programa encerrado", or "comunicação
// perdida" while silent) and nothing more is told until Reset.
void EndAll();
// Forgets every slot (program start).
void Reset();

}  // namespace cycles
