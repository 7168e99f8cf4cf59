#include "supervisor/cycles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <array>

#include "audit/entry.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "supervisor/audit.h"
#include "supervisor/zuno1.h"

namespace cycles {

using audit::Details;
using ZUNO1::CyclePhases;

namespace {

struct Span {
    QDateTime from, to;
};

struct SlotState {
    bool running = false;
    bool aborted = false;
    // What the controller showed of the running cycle.
    int lastPhase = -1;
    bool reachedLast = false;
    bool abortShown = false;
    QString fileAtStart;  // DataFileName when the cycle was first seen
    QList<Span> spans;    // silent while the cycle ran; the last one open while silent
    // Of the slot, whatever the cycle.
    bool silent = false;
    QDateTime lastHeard;
    bool abortGoingOut = false;
    bool installedAtStart = false;
};

std::array<SlotState, ZUNO1::kSlots + 1> state;
bool closed = false;
QList<Suspension> suspensions;  // in force, oldest first

bool spanOpen(const SlotState& s) {
    return !s.spans.isEmpty() && !s.spans.last().to.isValid();
}

void openSpan(SlotState& s, const QDateTime& from) {
    if (s.running && !spanOpen(s)) s.spans.append({from, {}});
}

bool valid(int slot) {
    return slot >= 1 && slot <= ZUNO1::kSlots;
}

QString hhmm(const QDateTime& t) {
    return t.toString(QStringLiteral("HH:mm"));
}

QString runningWords(bool running) {
    return running ? QStringLiteral("ciclo em andamento")
                   : QStringLiteral("sem ciclo em andamento");
}

// The logger's file started during the cycle, without its folder.
QString fileStarted(int slot, const SlotState& s) {
    const QString now = ZUNO1::DataFileName[slot];
    if (now.isEmpty() || now == s.fileAtStart) return {};
    const qsizetype cut =
        std::max(now.lastIndexOf(QLatin1Char('\\')), now.lastIndexOf(QLatin1Char('/')));
    return now.mid(cut + 1);
}

// Some of the file is on the disk: the logger writes a header with its first records in
// one durable write, or nothing.
bool fileWritten(int slot) {
    return QFileInfo(platform::resolvePath(ZUNO1::DataFileName[slot])).size() > 0;
}

// "sem comunicação entre 10:06 e 10:09"
void addSpan(Details& d, const Span& span, const QDateTime& to) {
    d.add(audit::field::Silence, QStringLiteral("%1 e %2").arg(hhmm(span.from), hhmm(to)));
}

// A silence or an answer of the slot: whether a cycle runs, and for a running cycle its
// file and the span, so that the trail keeps them even when no end line comes.
Details silenceDetails(int slot, const SlotState& s, bool running) {
    Details d;
    d.value(runningWords(running));
    if (!s.running) return d;
    if (const QString file = fileStarted(slot, s); !file.isEmpty()) d.add(audit::field::File, file);
    if (spanOpen(s)) {
        const Span& span = s.spans.last();
        if (s.silent)
            d.add(audit::field::SilentSince, hhmm(span.from));
        else
            addSpan(d, span, platform::Now());
    }
    return d;
}

void end(int slot, const QString& outcome) {
    SlotState& s = state[std::size_t(slot)];
    const QDateTime now = platform::Now();
    Details d;
    d.value(outcome);
    if (const QString file = fileStarted(slot, s); !file.isEmpty()) {
        d.add(audit::field::File, file);
        if (!fileWritten(slot)) d.add(audit::field::NotWritten);
    }
    for (const Span& span : s.spans) addSpan(d, span, span.to.isValid() ? span.to : now);
    audit::Event(audit::event::CycleEnded, slot, d.toString());
    s.running = false;
    s.aborted = false;
    s.lastPhase = -1;
    s.reachedLast = s.abortShown = false;
    s.fileAtStart.clear();
    s.spans.clear();
}

// The phase shown, against the model's table.
void sawPhase(int slot, SlotState& s, int phase) {
    s.lastPhase = phase;
    const CyclePhases* phases = ZUNO1::cyclePhases(ZUNO1::InstalledModel[slot]);
    if (!phases) return;
    s.reachedLast = s.reachedLast || std::ranges::find(phases->last, phase) != phases->last.end();
    s.abortShown = s.abortShown || phase == phases->abortPhase;
}

// "fase 7: Esterilizando", the name as the display window shows it; the code alone when
// it has none.
QString phaseWords(int slot, int phase) {
    const CyclePhases* phases = ZUNO1::cyclePhases(ZUNO1::InstalledModel[slot]);
    const QString name = phases ? ZUNO1::phaseName(*phases, phase) : QString();
    const QString code = QStringLiteral("fase %1").arg(phase);
    return name.isEmpty() ? code : code + QStringLiteral(": ") + name;
}

// A cycle whose end was seen: concluído only when it went through its last phase.
QString endSeen(int slot, const SlotState& s) {
    if (s.abortShown) return audit::outcome::Aborted;
    if (s.reachedLast) return audit::outcome::Completed;
    const CyclePhases* phases = ZUNO1::cyclePhases(ZUNO1::InstalledModel[slot]);
    const QString name = phases ? ZUNO1::phaseName(*phases, s.lastPhase) : QString();
    return audit::outcome::InterruptedIn(name.isEmpty() ? QString::number(s.lastPhase) : name);
}

}  // namespace

void Replied(int slot, int status, int phase) {
    if (closed || !valid(slot)) return;
    SlotState& s = state[std::size_t(slot)];
    const QDateTime now = platform::Now();
    const bool cycle = status != 99;
    const bool wasSilent = s.silent;
    if (s.silent) {
        s.silent = false;
        audit::Event(audit::event::Answering, slot, silenceDetails(slot, s, cycle).toString());
    }
    // Heard while the program does not listen: a reply already on its way when it
    // stopped. The span begins after it.
    if (!suspensions.isEmpty() && !wasSilent && spanOpen(s)) s.spans.removeLast();
    const bool unheard = spanOpen(s);
    if (s.running && !cycle) {
        // Its end fell in a silence: not seen.
        end(slot, s.aborted || s.abortGoingOut ? audit::outcome::Aborted
                  : unheard                    ? audit::outcome::CommunicationLost
                                               : endSeen(slot, s));
    } else if (s.running) {
        if (unheard) s.spans.last().to = now;
        if (phase != s.lastPhase)
            audit::Event(audit::event::PhaseChanged, slot,
                         Details().value(phaseWords(slot, phase)).toString());
        sawPhase(slot, s, phase);
    } else if (cycle) {
        s.running = true;
        s.aborted = false;
        s.spans.clear();
        sawPhase(slot, s, phase);
        s.fileAtStart = ZUNO1::DataFileName[slot];
        Details d;
        d.value(QStringLiteral("estado %1").arg(status))
            .value(QStringLiteral("fase %1").arg(phase));
        // Its beginning was before the program first heard the controller.
        if (!s.lastHeard.isValid() && s.installedAtStart)
            d.add(audit::field::AlreadyRunning, QStringLiteral("ao iniciar o programa"));
        audit::Event(audit::event::CycleStarted, slot, d.toString());
    }
    s.lastHeard = now;
    if (!suspensions.isEmpty()) openSpan(s, now);
}

void Silent(int slot) {
    if (closed || !valid(slot)) return;
    SlotState& s = state[std::size_t(slot)];
    if (s.silent) return;
    s.silent = true;
    // Not heard since its last reply.
    openSpan(s, s.lastHeard.isValid() ? s.lastHeard : platform::Now());
    audit::Event(audit::event::Silent, slot, silenceDetails(slot, s, s.running).toString());
}

void AbortAsked(int slot) {
    if (valid(slot)) state[std::size_t(slot)].abortGoingOut = true;
}

void AbortDone(int slot, bool delivered) {
    if (!valid(slot)) return;
    SlotState& s = state[std::size_t(slot)];
    s.abortGoingOut = false;
    if (delivered && s.running) s.aborted = true;
}

bool Running(int slot) {
    return valid(slot) && state[std::size_t(slot)].running;
}

void Suspend(Suspension why) {
    if (closed || suspensions.contains(why)) return;
    suspensions.append(why);
    audit::Event(audit::event::Suspended, 0,
                 why == Suspension::PollingHeld ? audit::suspension::WindowOpen
                                                : audit::suspension::PortClosed);
    for (int slot = 1; slot <= ZUNO1::kSlots; ++slot) {
        SlotState& s = state[std::size_t(slot)];
        openSpan(s, s.lastHeard.isValid() ? s.lastHeard : platform::Now());
    }
}

void Resume(Suspension why) {
    if (closed || !suspensions.removeOne(why) || !suspensions.isEmpty()) return;
    // Each span closes when its controller is heard again.
    audit::Event(audit::event::Resumed, 0,
                 why == Suspension::PollingHeld ? audit::suspension::WindowClosed
                                                : audit::suspension::PortOpen);
}

void EndAll() {
    if (closed) return;
    for (int slot = 1; slot <= ZUNO1::kSlots; ++slot) {
        const SlotState& s = state[std::size_t(slot)];
        if (s.running)
            end(slot, s.silent ? audit::outcome::CommunicationLost : audit::outcome::ProgramLeft);
    }
    closed = true;
}

void Reset() {
    state.fill(SlotState{});
    for (int slot = 1; slot <= ZUNO1::kSlots; ++slot)
        state[std::size_t(slot)].installedAtStart = ZUNO1::isModel(ZUNO1::InstalledModel[slot]);
    suspensions.clear();
    closed = false;
}

}  // namespace cycles
