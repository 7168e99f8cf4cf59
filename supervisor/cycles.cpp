#include "supervisor/cycles.h"

#include <QDateTime>
#include <QList>
#include <algorithm>
#include <array>

#include "platform/clock.h"
#include "supervisor/audit.h"
#include "supervisor/zuno1.h"

namespace cycles {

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

void end(int slot, const QString& outcome) {
    SlotState& s = state[std::size_t(slot)];
    const QDateTime now = platform::Now();
    QList<std::pair<QString, QString>> spans;
    for (const Span& span : s.spans)
        spans.append({hhmm(span.from), hhmm(span.to.isValid() ? span.to : now)});
    audit::Event(audit::event::CycleEnded, slot, EndDetails(outcome, fileStarted(slot, s), spans));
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

// A cycle whose end was seen: concluído only when it went through its last phase.
QString endSeen(int slot, const SlotState& s) {
    if (s.abortShown) return audit::outcome::Aborted;
    if (s.reachedLast) return audit::outcome::Completed;
    const CyclePhases* phases = ZUNO1::cyclePhases(ZUNO1::InstalledModel[slot]);
    const QString name = phases ? ZUNO1::phaseName(*phases, s.lastPhase) : QString();
    return audit::outcome::InterruptedIn(name.isEmpty() ? QString::number(s.lastPhase) : name);
}

}  // namespace

QString EndDetails(const QString& outcome, const QString& dataFile,
                   const QList<std::pair<QString, QString>>& silentSpans) {
    QString d = outcome;
    if (!dataFile.isEmpty()) d += QStringLiteral(", arquivo ") + dataFile;
    for (const auto& [from, to] : silentSpans)
        d += QStringLiteral(", sem comunicação entre %1 e %2").arg(from, to);
    return d;
}

void Replied(int slot, int status, int phase) {
    if (closed || !valid(slot)) return;
    SlotState& s = state[std::size_t(slot)];
    const QDateTime now = platform::Now();
    const bool cycle = status != 99;
    const bool wasSilent = s.silent;
    if (s.silent) {
        s.silent = false;
        audit::Event(audit::event::Answering, slot, runningWords(cycle));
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
        sawPhase(slot, s, phase);
    } else if (cycle) {
        s.running = true;
        s.aborted = false;
        s.spans.clear();
        sawPhase(slot, s, phase);
        s.fileAtStart = ZUNO1::DataFileName[slot];
        audit::Event(audit::event::CycleStarted, slot,
                     QStringLiteral("estado %1, fase %2").arg(status).arg(phase));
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
    audit::Event(audit::event::Silent, slot, runningWords(s.running));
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
    suspensions.clear();
    closed = false;
}

}  // namespace cycles
