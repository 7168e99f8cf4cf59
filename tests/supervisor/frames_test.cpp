/*
 * Tests the frame codec: RequestFrame builds the line sent to one slot and returns an empty array
 * for any input it cannot put in digits, while DecodeReply turns a reply into slot, model,
 * temperatures, pressures, humidity and cycle fields, either refusing it (slot 0) or dropping it
 * (no value). Every reply case is one whole body, kWhole, with a few positions changed, so each
 * case reaches a single decoder branch.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "supervisor/frames.h"

using namespace ZUNO1;

namespace {
// The default CR end gives a frame the decoder takes; any other end character is refused, as the
// "no CR refused" case shows.
QByteArray reply(const QByteArray& body32, char end = '\r') {
    return QByteArray(1, STX) + body32 + end;
}
// The first two characters give slot 2 and model 1, as the whole-reply test checks.
const QByteArray kWhole = "2100978727?568584838002070000310";
}  // namespace

TEST(Frames, RequestCarriesDigitsLeastSignificantFirst) {
    // After escape, escape and STX come slot 2 and a 0, then code 81 as "18" and value 2503 as
    // "3052": each number's digits are reversed.
    const QByteArray expected(
        "\x1b\x1b\x02"
        "20183052\r");
    EXPECT_EQ(RequestFrame(2, 81, 2503), expected);
    EXPECT_EQ(RequestFrame(5, 0, 0), QByteArray("\x1b\x1b\x02"
                                                "50000000\r"));
    // mid(3, 8) skips the three-byte lead and keeps only the digits.
    EXPECT_EQ(RequestFrame(6, 99, 9999).mid(3, 8), "60999999");
    // Anything that would put another character where the line has digits is no frame.
    for (const auto& [slot, code, value] :
         {std::tuple{2, 12, 16665}, {2, 12, -1}, {2, 100, 0}, {2, -1, 0}, {10, 0, 0}})
        EXPECT_TRUE(RequestFrame(slot, code, value).isEmpty()) << code << " " << value;
}

TEST(Frames, WholeReplyGivesItsValues) {
    const auto r = DecodeReply(reply(kWhole), 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slot, 2);
    EXPECT_EQ(r->model, 1);
    EXPECT_EQ(r->temp, (std::array<int16_t, 7>{134, 133, 132, 131, 121, 120, 50}));
    EXPECT_NEAR(r->outerPressure, 1.0, 1e-12);
    EXPECT_NEAR(r->innerPressure, 0.5, 1e-12);
    EXPECT_NEAR(r->humidity, 76.106, 1e-3);
    EXPECT_EQ(r->cycleStatus, 2);
    EXPECT_EQ(r->cyclePhase, 7);
    EXPECT_EQ(r->paramLow, 30);
    EXPECT_EQ(r->paramHigh, 1);
}

TEST(Frames, RepliesRefusedOrConvertedByTable) {
    struct Case {
        const char* name;
        QByteArray frame;
        int scale;
        int slot;         // 0 = refused, -1 = dropped (overflow)
        int temp1;        // -1 = not checked
        double humidity;  // NaN = not checked
        double outer;     // NaN = not checked
    };
    // Fields set to NaN are skipped with std::isnan, since NaN never compares equal.
    const double x = std::nan("");
    QByteArray pair4 = kWhole;  // pair 4 = "0;" -> B 176
    pair4.replace(8, 2, "0;");
    QByteArray pair4low = kWhole;  // B = 28
    pair4low.replace(8, 2, "<1");
    QByteArray decimal4 = kWhole;  // model 4, positions 4..7 = 5 2 1 0
    decimal4[1] = '4';
    decimal4.replace(2, 4, "5210");
    QByteArray humid100 = kWhole;
    humid100[1] = '6';
    humid100.replace(26, 2, ":9");
    QByteArray humid42 = humid100;
    humid42.replace(26, 2, "24");
    QByteArray overflow = decimal4;  // hundreds of T1 = 1672: beyond 16 bits
    overflow[4] = char(200);
    overflow[5] = char(200);
    QByteArray badSlot = kWhole;
    badSlot[0] = '7';
    // Scale picks the pressure formula: at scale 0, 176 / 38 - 2 ≈ 2.632; at scale 1, (176 - 38) /
    // 25 - 1 = 4.52.
    const Case cases[] = {
        {"3-bar pair 4 = 176", reply(pair4), 0, 2, 134, 100.0, 176.0 / 38 - 1 - 1},
        {"5-bar pair 4 = 176", reply(pair4), 1, 2, -1, x, (176.0 - 38) / 25 - 1},
        {"pair 4 = 28", reply(pair4low), 0, 2, -1, 0.0, x},
        {"decimal layout", reply(decimal4), 0, 2, 125, x, x},
        {"humidity 100 refused", reply(humid100), 0, 0, -1, 100.0, x},
        {"humidity 42", reply(humid42), 0, 2, -1, 42.0, x},
        {"slot 7 refused", reply(badSlot), 0, 0, -1, x, x},
        {"no CR refused", reply(kWhole, 'X'), 0, 0, -1, x, x},
        {"16-bit overflow dropped", reply(overflow), 0, -1, -1, x, x},
    };
    for (const Case& c : cases) {
        const auto r = DecodeReply(c.frame, c.scale);
        // A dropped reply yields no value at all, so no field can be checked.
        if (c.slot < 0) {
            EXPECT_FALSE(r) << c.name;
            continue;
        }
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->slot, c.slot) << c.name;
        if (c.temp1 >= 0) {
            EXPECT_EQ(r->temp[0], c.temp1) << c.name;
        }
        if (!std::isnan(c.humidity)) {
            EXPECT_NEAR(r->humidity, c.humidity, 1e-9) << c.name;
        }
        if (!std::isnan(c.outer)) {
            EXPECT_NEAR(r->outerPressure, c.outer, 1e-9) << c.name;
        }
    }
    // The pair-4 edit also changes the seventh temperature, which reads 90 here.
    EXPECT_EQ(DecodeReply(reply(pair4), 0)->temp[6], 90);
    QByteArray pair4neg = kWhole;  // B = 20: humidity below zero is kept
    pair4neg.replace(8, 2, "41");
    // -8 × 100 / 113 ≈ -7.08 is kept as is, not clamped to zero.
    EXPECT_NEAR(DecodeReply(reply(pair4neg), 0)->humidity, -8 * 100.0 / 113, 1e-9);
}

// Every pair of the decimal layout holds a different value, so a swapped or shifted pair
// shows in the temperature it feeds.
TEST(Frames, DecimalLayoutGivesAllSixTemperaturesAndTheHumidity) {
    // Pairs by twos: T1 T2 T3 T4 T5, status, phase, humidity, T6.
    // clang-format off
    const QByteArray body = "4321" "5432" "6543" "7654" "8765" "20" "30" "75" "9876";
    // clang-format on
    for (const char model : {'4', '6'}) {
        SCOPED_TRACE(model);
        // Model '4' and model '6' share this body but differ in how they read the humidity.
        const auto r = DecodeReply(reply("3" + QByteArray(1, model) + body), 0);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->slot, 3);
        const int16_t temp7 = -2;  // (B 35 - 38) × 100 / 153, rounded
        EXPECT_EQ(r->temp, (std::array<int16_t, 7>{1234, 2345, 3456, 4567, 5678, 6789, temp7}));
        // Model 6 reads the pair "75" as 57, the same digits reversed; model 4 gives 7 × 100 / 113
        // ≈ 6.19.
        EXPECT_NEAR(r->humidity, model == '6' ? 57.0 : 7 * 100.0 / 113, 1e-9);
        EXPECT_NEAR(r->outerPressure, -3.0 / 38 - 1, 1e-9);
        EXPECT_NEAR(r->innerPressure, 48.0 / 38 - 1, 1e-9);
        // "20" and "30" come out as 2 and 3, which fits least-significant-first digits.
        EXPECT_EQ(r->cycleStatus, 2);
        EXPECT_EQ(r->cyclePhase, 3);
        EXPECT_EQ(r->paramLow, 89);
        EXPECT_EQ(r->paramHigh, 67);
    }
}
