/*
 * Builds the request frame that polls one slot's controller and carries a pending command, and
 * turns a reply frame into the values of one slot-table row. RequestFrame writes a fixed layout of
 * control bytes and decimal digits. DecodeReply reads the reply as two-character pairs, first as
 * base-16 values and then, for models whose row says so, as decimal temperatures or pair-13
 * humidity. A refused reply is not dropped: its slot becomes 0, so the caller can still store it
 * in the staging row.
 */
#include "supervisor/frames.h"

#include "platform/format.h"
#include "supervisor/models.h"

namespace ZUNO1 {

QByteArray RequestFrame(int slot, int code, int value) {
    // Every byte between STX and CR is a digit: anything else is no frame of this line.
    if (slot < 0 || slot > 9 || code < 0 || code > 99 || value < 0 || value > 9999) return {};
    QByteArray f;
    f.reserve(kRequestLength);
    f += ESC;
    f += ESC;
    f += STX;
    // Digits go in least significant first, so slot 3, code 42, value 1234 give ESC ESC STX "3"
    // "0" "2" "4" "4" "3" "2" "1" CR, twelve bytes.
    f += char('0' + slot);
    f += '0';
    f += char('0' + code % 10);
    f += char('0' + code / 10);
    f += char('0' + value % 10);
    f += char('0' + (value / 10) % 10);
    f += char('0' + (value / 100) % 10);
    // value is at most 9999 here, so value / 1000 is a single digit.
    f += char('0' + value / 1000);
    f += CR;
    return f;
}

std::optional<ReplyValues> DecodeReply(const QByteArray& frame, int transducerScale) {
    if (frame.size() < kReplyLength) return std::nullopt;
    // Character value: code - 48, so "0".."?" give 0..15.
    const auto d = [&](int position) { return int(uint8_t(frame[position - 1])) - 48; };
    // Pair n sits at positions 2n + 2 and 2n + 3.
    const auto binary = [&](int n) { return d(2 * n + 2) + 16 * d(2 * n + 3); };
    const auto decimal = [&](int n) { return d(2 * n + 2) + 10 * d(2 * n + 3); };
    // Any scale other than 1 uses 38 steps per bar.
    const double k = transducerScale == 1 ? 25.0 : 38.0;

    ReplyValues r;
    const int slotDigit = d(2);
    // A slot digit outside 1..6 marks the reply refused.
    r.slot = slotDigit >= 1 && slotDigit <= 6 ? slotDigit : 0;
    r.model = d(3);
    // Temp1..Temp6 come from pairs 6, 7, 8, 9, 2, 3 in that order; Temp7 is derived from pair 4.
    const int binaryTemps[6] = {6, 7, 8, 9, 2, 3};
    for (int i = 0; i < 6; ++i) r.temp[i] = int16_t(binary(binaryTemps[i]));
    const int raw4 = binary(4);
    // Pair 4 feeds Temp7, the outer pressure and the humidity. With raw4 = 117 and a divisor of
    // 38, the outer pressure is 79 / 38 - 1 ≈ 1.08 bar and the humidity is 89 * 100 / 113 ≈ 78.8.
    r.temp[6] = *platform::ToInt16((raw4 - 38) * 100.0 / 153.0);
    r.outerPressure = (raw4 - 38) / k - 1;
    r.innerPressure = (binary(5) - 38) / k - 1;
    // Only the top is capped: raw4 below 28 gives a negative humidity.
    r.humidity = std::min((raw4 - 28) * 100.0 / 113.0, 100.0);
    r.cycleStatus = int16_t(binary(11));
    r.cyclePhase = int16_t(binary(12));
    r.paramLow = int16_t(decimal(14));
    r.paramHigh = int16_t(decimal(15));
    // A missing CR at position 34 refuses the reply, but its values are still returned for the
    // staging row.
    if (frame[kReplyLength - 1] != CR) r.slot = 0;

    const ModelRow* model = findModel(r.model);
    if (model && model->file && model->file->tenths) {
        // The pairs are taken high then low, each read low digit first: decimal(2) = 12 and
        // decimal(1) = 34 give 1234 tenths. Pairs 14 and 15 serve both as the parameters and as
        // Temp6.
        const int pairs[6][2] = {{2, 1}, {4, 3}, {6, 5}, {8, 7}, {10, 9}, {15, 14}};
        for (int i = 0; i < 6; ++i) {
            const std::optional<int16_t> t =
                platform::ToInt16(decimal(pairs[i][0]) * 100.0 + decimal(pairs[i][1]));
            // One value that does not fit drops the whole reply.
            if (!t) return std::nullopt;
            r.temp[i] = *t;
        }
    }
    if (model && model->humidityPair13) {
        r.humidity = decimal(13);
        // Pair 13 can read up to 165, and anything above 99 refuses the reply.
        if (r.humidity > 99) r.slot = 0;
    }
    return r;
}

}  // namespace ZUNO1
