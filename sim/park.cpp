/*
 * Advances each slot's Controller to a given instant and starts its scheduled cycles. When the
 * program is heard, each reply is encoded, passed through the program's ZUNO1 decoder into its
 * store and cycle tracking, and the minute is then recorded. busy tells whether any cycle is
 * running or still to come.
 */
#include "park.h"

#include "records/logger.h"
#include "supervisor/cycles.h"
#include "supervisor/frames.h"
#include "supervisor/zuno1.h"

namespace sim {

Park::~Park() = default;

bool Park::add(int slot, int modelCode, qint64 first, qint64 rest) {
    const Model* m = modelByCode(modelCode);
    if (!m || m->cycles.empty()) return false;
    slots_[slot] = {std::make_unique<Controller>(*m), first, rest};
    return true;
}

QString Park::step(qint64 t, bool heard) {
    for (auto& [slot, s] : slots_) {
        Controller& c = *s.controller;
        if (s.next >= 0 && t >= s.next && !c.running()) {
            // s.cycles counts starts, so the remainder walks the model's cycles in turn. add
            // refuses models without cycles, so the divisor is never zero.
            const Cycle& cycle = c.model().cycles[s.cycles++ % c.model().cycles.size()];
            c.command(0, 0, double(s.next));  // a poll between two starts
            c.command(cycle.startCode, 0, double(s.next));
            s.next = -1;
        }
        const Reply reply = c.reply(slot, double(t), perBar_);
        // next is set only once the controller has stopped, so rest counts from the end of a
        // cycle.
        if (s.next < 0 && s.rest >= 0 && !c.running()) s.next = t + s.rest;
        if (!heard) continue;
        const auto values = ZUNO1::DecodeReply(QByteArray::fromStdString(encodeReply(reply)),
                                               ZUNO1::TransducerScale);
        if (!values || values->slot != slot)
            return QStringLiteral("slot %1: a reply the program would refuse").arg(slot);
        ZUNO1::StoreReply(slot, *values);
        cycles::Replied(slot, values->cycleStatus, values->cyclePhase);
    }
    if (heard) RecordMinute();
    return {};
}

bool Park::busy() const {
    for (const auto& [slot, s] : slots_)
        if (s.next >= 0 || s.controller->running()) return true;
    return false;
}

}  // namespace sim
