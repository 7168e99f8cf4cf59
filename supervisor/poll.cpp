// The poll tick and the reply decoder of the main window.
#include "platform/clock.h"
#include "platform/format.h"
#include "supervisor/cycles.h"
#include "supervisor/exchange.h"
#include "supervisor/form1.h"
#include "supervisor/frames.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

void Form1::Timer1_Timer() {
    while (PollSlot <= kSlots && InstalledModel[PollSlot] == 0) ++PollSlot;
    if (PollSlot > kSlots) PollSlot = 1;
    const int s = PollSlot;

    Label7->setText(QString::number(s) + QStringLiteral("  ") +
                    platform::FormatDate(platform::Now(), QStringLiteral("dd/mm/yy  hh:mm")));

    // A running cycle going unheard is told at once; otherwise the "Off Line" rule.
    const bool silentRunning =
        InstalledModel[s] != 0 && MissedPolls[s] >= kAlarmMisses && CycleStatus[s] != 99;
    if (silentRunning) {
        setSilenceAlarm(s, true);
        cycles::Silent(s);
    }
    // A standing alarm keeps the status until it is acknowledged.
    if (MissedPolls[s] < 5) {
        if (!silenceAlarm(s)) Label5[s - 1]->setText(QString());
        ++MissedPolls[s];
    } else if (InstalledModel[s] != 0) {
        if (!silenceAlarm(s)) Label5[s - 1]->setText(QStringLiteral("Off Line"));
        MissedPolls[s] = 5;
        offLine_[std::size_t(s - 1)] = true;
        cycles::Silent(s);
    }
    showRow(s);

    // A whole reply is decoded as it arrives: what still waits is the rest of a broken one
    // (a cut reply), which would spoil every reply behind it.
    Comm1.ClearInBuffer();

    const auto [code, value] = PendingCommand(s);
    QByteArray frame = RequestFrame(s, code, value);
    // Digits the frame cannot carry never go out as other characters: a plain poll instead,
    // and the command is not counted as sent.
    const bool carriesCommand = !frame.isEmpty();
    if (!carriesCommand) frame = RequestFrame(s, 0, 0);
    // One character per write, as the line expects.
    bool written = true;
    for (char c : frame) written = Comm1.Output(QString(QChar::fromLatin1(c))) && written;

    // A frame that never reached the line did not carry the command.
    if (written && carriesCommand) SendFlag[s] = 0;
    ++PollSlot;
    AdvanceExchange();
}

void Form1::Comm1_OnComm() {
    QByteArray frame;
    frame += Comm1.Input().toLatin1();
    if (frame.isEmpty()) return;
    if (frame[0] != STX) {
        Comm1.InputLen = 0;
        Comm1.Input();
        Comm1.InputLen = 1;
        return;
    }
    while (frame.size() < kReplyLength) {
        const QString c = Comm1.Input();
        if (c.isEmpty()) return;  // short reply: what was read is lost
        frame += c.toLatin1();
    }
    const std::optional<ReplyValues> r = DecodeReply(frame, TransducerScale);
    if (!r) return;

    // Staging row, then the accepted copy (row 0 again when refused).
    StoreReply(0, *r);
    ReplySlot = Integer(r->slot);
    ReplyFlag[ReplySlot] = 0;
    MissedPolls[ReplySlot] = 0;
    StoreReply(ReplySlot, *r);
    if (ReplySlot < 1) return;  // refused: row 0 only
    if (CycleStatus[ReplySlot] >= 4) CycleEndSeen[ReplySlot] = true;
    AdvanceExchange();
    if (isModel(InstalledModel[ReplySlot]))
        cycles::Replied(ReplySlot, r->cycleStatus, r->cyclePhase);
    const std::size_t i = std::size_t(ReplySlot - 1);
    heard_[i] = platform::Now();
    offLine_[i] = false;
    if (silenceAlarm(ReplySlot)) setSilenceAlarm(ReplySlot, false);
    showRow(ReplySlot);
}
