/*
 * Tests the serial framing: how request frames are encoded, and how RequestParser finds frames in
 * a noisy or split byte stream and keeps the ones it refuses. It also checks the exact binary and
 * decimal reply encodings, and slot marking, which moves every reply value so that its last digit
 * is the slot number.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "controller.h"
#include "frames.h"

using namespace sim;

namespace {

// A valid frame for slot 2, code 81, value 2503. The parser tests copy it and corrupt single
// bytes.
const std::string kFrame281 = encodeRequest(2, 81, 2503);

}  // namespace

TEST(SimFrames, RequestBytes) {
    // The encoded frame must be exactly these twelve bytes.
    const std::string expected = {27, 27, 2, 50, 48, 49, 56, 51, 48, 53, 50, 13};
    EXPECT_EQ(kFrame281, expected);
}

// Noise is dropped in silence; a frame begun but not whole is refused, as its twelve bytes.
TEST(SimFrames, ParserFindsFramesInNoisyStream) {
    const std::string f5 = encodeRequest(5, 0, 0);
    std::string badDigit = kFrame281;
    // Byte 7 gets ':', the character just after '9'.
    badDigit[7] = ':';
    std::string noCr = kFrame281;
    // Overwrites the last of the twelve bytes.
    noCr[11] = 'x';
    std::string badZero = kFrame281;
    badZero[4] = '1';
    // The first 7 bytes of a frame, with no end.
    const std::string cut = kFrame281.substr(0, 7);
    struct Case {
        const char* name;
        std::string stream;
        std::vector<int> slots;
        std::vector<std::string> refused;
    };
    // In "truncated then good", the refused string is the 7 cut bytes plus the first 5 of f5, the
    // twelve bytes the parser took as one frame. f5 is still answered, so the parser scans those
    // bytes again for a frame start.
    const std::vector<Case> cases = {
        {"clean", kFrame281, {2}, {}},
        {"garbage before", "xy\r\x02" + kFrame281, {2}, {}},
        {"back to back", kFrame281 + f5, {2, 5}, {}},
        {"extra esc", "\x1b" + kFrame281, {2}, {}},
        {"broken then good", noCr + f5, {5}, {noCr}},
        {"non-digit value", badDigit + f5, {5}, {badDigit}},
        {"second byte not zero", badZero + f5, {5}, {badZero}},
        {"truncated then good", cut + f5, {5}, {cut + f5.substr(0, 5)}},
    };
    for (const Case& c : cases) {
        RequestParser p;
        std::vector<int> slots;
        for (const Request& r : p.feed(c.stream)) slots.push_back(r.slot);
        EXPECT_EQ(slots, c.slots) << c.name;
        EXPECT_EQ(p.takeRefused(), c.refused) << c.name;
        // takeRefused empties the list, so a second call returns nothing.
        EXPECT_TRUE(p.takeRefused().empty()) << c.name;
    }
}

TEST(SimFrames, ParserJoinsFrameSplitAcrossReads) {
    RequestParser p;
    std::vector<Request> got;
    for (char c : kFrame281) {
        for (const Request& r : p.feed(std::string_view(&c, 1))) got.push_back(r);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].slot, 2);
    EXPECT_EQ(got[0].code, 81);
    EXPECT_EQ(got[0].value, 2503);
    // No byte was discarded while the frame arrived one byte per feed() call.
    EXPECT_EQ(p.discarded(), 0u);
}

TEST(SimFrames, BinaryLayoutReply) {
    Reply r;
    r.slot = 2;
    r.model = 1;
    r.temps = {134, 133, 132, 131, 121, 120};
    r.pair4 = 114;  // 1.0 bar on the 3-bar scale
    r.pair5 = 95;   // 0.5 bar
    r.status = 2;
    r.phase = 7;
    r.param = 130;
    EXPECT_EQ(encodeReply(r),
              "\x02"
              "2100978727?568584838002070000310\r");
}

TEST(SimFrames, DecimalLayoutReply) {
    Reply r;
    r.slot = 4;
    r.model = 4;
    r.temps = {1805, 1250, 999, 0, 9999, 1234};
    r.pair4 = 200;  // not carried in this layout
    r.status = 99;
    r.phase = 2;
    r.humidity = 57;  // only model 6 carries it
    r.param = 4321;   // pairs 14/15 hold T6 instead
    EXPECT_EQ(encodeReply(r),
              "\x02"
              "44508105219990000099993620004321\r");
    // The same reply encoded again as slot 6 and model 6. Only model 6 carries the humidity that
    // model 4 left out.
    r.slot = 6;
    r.model = 6;
    EXPECT_EQ(encodeReply(r),
              "\x02"
              "66508105219990000099993620754321\r");
}

TEST(SimFrames, SlotMarksEndEveryValueInTheSlotDigit) {
    struct Case {
        int value, slot, max, marked;
    };
    // Each value moves to the nearest value that ends in the slot digit and lies within 0..max,
    // with ties going down. 134 at slot 3 gives 133, 138 gives 133 (a tie with 143), 139 gives
    // 143, 255 at slot 6 gives 246 because 256 is above max, and 0 at slot 6 gives 6.
    for (const Case& c : {Case{134, 3, 255, 133}, Case{138, 3, 255, 133}, Case{139, 3, 255, 143},
                          Case{0, 6, 255, 6}, Case{255, 6, 255, 246}, Case{255, 5, 255, 255},
                          Case{9999, 4, 9999, 9994}, Case{99, 6, 99, 96}, Case{2, 1, 99, 1}}) {
        EXPECT_EQ(markedValue(c.value, c.slot, c.max), c.marked) << c.value << " slot " << c.slot;
    }
    // Every model's reply, idle and with a parameter read back.
    for (const Model& m : models()) {
        for (int slot = 1; slot <= 6; ++slot) {
            for (const bool readBack : {false, true}) {
                SCOPED_TRACE(std::string(m.name) + " slot " + std::to_string(slot) +
                             (readBack ? " read-back" : ""));
                Controller c(m, 20);
                c.command(readBack ? kReadBase + 1 : 0, 0, 0);
                const Reply before = c.reply(slot, 0, 38);
                Reply r = before;
                markForSlot(r, readBack);
                // In decimal layout with read-back, T6 holds the parameter and is left unmarked.
                const bool keepsT6 = readBack && isDecimalLayout(m.code);
                for (std::size_t i = 0; i < 6; ++i) {
                    if (i == 5 && keepsT6) {
                        EXPECT_EQ(r.temps[i], before.temps[i]);
                    } else {
                        EXPECT_EQ(r.temps[i] % 10, slot);
                        // Marking never moves a value by more than 5.
                        EXPECT_LE(std::abs(r.temps[i] - before.temps[i]), 5);
                    }
                }
                EXPECT_EQ(r.pair4 % 10, slot);
                EXPECT_EQ(r.pair5 % 10, slot);
                EXPECT_EQ(r.humidity % 10, slot);
                // Without read-back, param is replaced by the slot repeated in four digits: slot 3
                // gives 3333.
                EXPECT_EQ(r.param, readBack ? before.param : 1111 * slot);
                EXPECT_EQ(r.status, before.status);
                EXPECT_EQ(r.phase, before.phase);
            }
        }
    }
}
