#pragma once
// Exchanges with one controller: a command, the preset read-back, the preset send.
//
// No exchange waits in a nested event loop. A message box, the password window or any
// dialog opened during an exchange nests an event loop of its own, and whatever waited
// beneath it would be frozen there, its code still going out in every frame, until the
// box closed. So an exchange is an object: the poll tick and the reply decoder advance it
// (AdvanceExchange), and its own deadline timer ends it at its limit, whatever is open on
// the screen. The handler that starts one returns at once; when the exchange ends, its code
// and value are cleared, the poll interval and SelectedSlot are put back and its owner's
// `finished` runs (it journals), all at that moment; the operator's message follows as a
// posted event, never from inside the tick or the decoder (a box there would stop them).
//
// One exchange runs at a time. A second is refused with a message, except an abort, which
// ends the running one as interrupted and then goes out itself. The running exchange owns
// its slot, code and value: the frames to its slot carry what it holds, whatever else
// writes the command fields meanwhile.
#include <QString>
#include <functional>
#include <vector>

#include "supervisor/zuno1.h"

namespace ZUNO1 {

// Ended: the program is leaving or the main window restarting; nothing is told.
enum class ExchangeOutcome { Done, NoAnswer, Interrupted, Refused, Ended };
constexpr Integer kAbortCode = 8;

// One step: the code and value the request frames to the slot carry, and how many of
// those frames, each answered, it takes.
struct ExchangeStep {
    Integer code = 0;
    Integer value = 0;
    int frames = 1;
};

struct ExchangeResult {
    ExchangeOutcome outcome = ExchangeOutcome::Done;
    int stepsDone = 0;
    // Frames of the unfinished step that went out carrying its code: the controller may have
    // taken a command it never confirmed.
    int framesCarried = 0;
    // The abort that interrupted it: its slot.
    int interruptedBySlot = 0;
};

struct ExchangeRequest {
    int slot = 0;
    bool isAbort = false;
    // The model the asking window is for (0: any): anything but an abort goes only to a slot
    // that still holds it, an abort to any installed controller.
    int model = 0;
    int interval = 500;  // poll interval while it runs, ms
    std::vector<ExchangeStep> steps;
    Integer leave = 0;  // CommandCode(slot) after a complete run
    // What it does, as the interrupted message names it ("o comando \"Pacotes\"").
    QString subject;
    // Only reads: a frame that went out unanswered changed nothing at the controller.
    bool readsOnly = false;
    // After step i was answered, in the decoder's turn: no dialogs.
    std::function<void(int i)> stepDone;
    // Once, at the end, in the turn that ended it: no dialogs. Returns a line that the
    // operator's message about a failed exchange adds.
    std::function<QString(const ExchangeResult&)> finished;
};

// Starts an exchange with request.slot, or refuses it: the operator is told why (the
// reason as the trail says it goes to `refusal`) and false comes back.
bool StartExchange(ExchangeRequest request, QString* refusal = nullptr);

class Exchange {
  public:
    static bool running();
    // A new exchange other than an abort would be accepted now.
    static bool available();
    // The slot of the running exchange, 0 when none runs.
    static int slot();
    // Exchanges started so far: whoever watches the line tells one exchange from the next.
    static unsigned long started();
    // The program is leaving: the running exchange ends at once (Ended) and none starts.
    static void endAll();
    static bool ending();
    static void resetEnding();  // a new main window
};

// The hand-over flags of the running exchange's slot may have moved (a frame written, a
// reply accepted): it takes its next steps. The poll tick and the decoder call it.
void AdvanceExchange();

// The command digits of the next frame to slot s: the running exchange's own code and
// value for its slot; otherwise CommandCode(s) and CommandValue when s is SelectedSlot.
std::pair<Integer, Integer> PendingCommand(int s);

// Ends any running exchange quietly and forgets the leaving mark (tests).
void ResetExchanges();

// Tells the operator how an exchange ended when it did not complete.
QString ExchangeMessage(const ExchangeRequest& request, const ExchangeResult& result);

// Puts `code` into CommandCode(slot) and has it carried out in two frames, each answered;
// returns at once, false when refused. The trail gets the command (with the caption of the
// button that asked for it) and its outcome; the operator is told when it failed.
bool EnviaComando(Integer code, int slot, const QString& caption = {}, int model = 0);
// The same for SelectedSlot.
bool EnviaComando(Integer code);

// How an exchange ended, in the audit trail's words ("entregue", "sem resposta", ...).
QString OutcomeWords(const ExchangeResult& result);

// Bound of one wait step: three poll rounds of the installed slots, at least 3 s.
int ExchangeStepTimeout();

// Operator messages of the exchange guard.
QString NoAnswerText(int slot);
QString UnconfirmedText(int slot);
QString BusyText();
QString PollingHeldText();
QString ModelChangedText(int slot, int model);
QString InterruptedText(const QString& subject, int slot, int bySlot);
// While an exchange runs: tells the operator (window title given) and returns true.
bool RefuseWhileExchanging(const QString& title);

}  // namespace ZUNO1
