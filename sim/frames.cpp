/*
 * Converts between the line protocol's frames and plain values. Requests are built from single
 * ASCII digits, units first, and RequestParser cuts them out of a byte stream: it skips to the
 * next ESC ESC STX head, checks the 12 bytes that follow and decodes them, dropping one byte at a
 * time past any that fail. Replies are laid out from a Reply in one of two layouts chosen by the
 * model digit, each pair as two characters with the low part first. markForSlot rewrites a Reply's
 * values for tests, and pairByte and pairDecimal read pairs back out of a finished reply.
 */
#include "frames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace sim {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
int digit(char c) {
    return c - '0';
}

// Does a frame start at i, as far as the buffer reaches?
bool mayStartFrame(const std::string& b, std::size_t i) {
    // A head cut short by the buffer's end still counts as a match, so a partial frame stays
    // buffered until the next feed completes it.
    static constexpr char head[] = {kEsc, kEsc, kStx};
    for (std::size_t k = 0; k < 3 && i + k < b.size(); ++k) {
        if (b[i + k] != head[k]) return false;
    }
    return true;
}

bool isWellFormed(std::string_view f) {
    // Bytes 0..2 already matched the head; byte 3 is the slot digit, 4 must be '0', 5..10 are the
    // six digits of code and value, and 11 is CR.
    if (f[3] < '0' || f[3] > '9' || f[4] != '0' || f[11] != kCr) return false;
    return std::all_of(f.begin() + 5, f.begin() + 11, isDigit);
}

void putByte(std::string& out, int value) {
    const int b = std::clamp(value, 0, 255);
    // Each half is '0' plus a nibble, low half first, so halves 10..15 come out as characters past
    // '9': 200 (0xC8) gives "8<".
    out += static_cast<char>('0' + (b & 15));
    out += static_cast<char>('0' + (b >> 4));
}

void putDecimal(std::string& out, int value) {
    const int d = std::clamp(value, 0, 99);
    // Units first: 47 is sent as "74".
    out += static_cast<char>('0' + d % 10);
    out += static_cast<char>('0' + d / 10);
}

// Four decimal digits as two pairs, low pair first.
void putTenths(std::string& out, int value) {
    const int v = std::clamp(value, 0, 9999);
    // 1234 goes out as pair 34 then pair 12, that is "4321".
    putDecimal(out, v % 100);
    putDecimal(out, v / 100);
}

}  // namespace

std::string encodeRequest(int slot, int code, int value) {
    std::string f = {kEsc, kEsc, kStx};
    f += static_cast<char>('0' + slot);
    f += '0';
    // Each position holds one digit, so code must be 0..99 and value 0..9999: code 12 with value
    // 345 gives "21" then "5430".
    f += static_cast<char>('0' + code % 10);
    f += static_cast<char>('0' + code / 10);
    f += static_cast<char>('0' + value % 10);
    f += static_cast<char>('0' + value / 10 % 10);
    f += static_cast<char>('0' + value / 100 % 10);
    f += static_cast<char>('0' + value / 1000);
    f += kCr;
    return f;
}

std::vector<Request> RequestParser::feed(std::string_view bytes) {
    buffer_.append(bytes);
    std::vector<Request> frames;
    for (;;) {
        // Skip to the first position where a head (or the start of one) could begin.
        std::size_t start = 0;
        while (start < buffer_.size() && !mayStartFrame(buffer_, start)) ++start;
        discarded_ += start;
        buffer_.erase(0, start);
        // Fewer than 12 bytes after a head: keep them and wait for the next feed.
        if (buffer_.size() < kRequestSize) break;
        const std::string_view f(buffer_.data(), kRequestSize);
        if (!isWellFormed(f)) {
            // Not a frame after all: drop its first byte and look again.
            refused_.emplace_back(f);
            ++discarded_;
            // Dropping only one byte lets the scan resume inside the refused bytes, so a real head
            // cut in there is found.
            buffer_.erase(0, 1);
            continue;
        }
        // Slot from byte 3, code from its units and tens, value from four digits units first, the
        // reverse of encodeRequest.
        frames.push_back(
            {digit(f[3]), digit(f[5]) + 10 * digit(f[6]),
             digit(f[7]) + 10 * digit(f[8]) + 100 * digit(f[9]) + 1000 * digit(f[10])});
        buffer_.erase(0, kRequestSize);
    }
    return frames;
}

std::vector<std::string> RequestParser::takeRefused() {
    // Hands over the collected frames and leaves the list empty, so each one is reported once.
    return std::exchange(refused_, {});
}

bool isDecimalLayout(int model) {
    return model == 4 || model == 6;
}

std::string encodeReply(const Reply& r) {
    std::string out;
    out.reserve(kReplySize);
    out += kStx;
    out += static_cast<char>('0' + r.slot);
    out += static_cast<char>('0' + r.model);
    const auto& t = r.temps;
    if (isDecimalLayout(r.model)) {
        for (int i = 0; i < 5; ++i) putTenths(out, t[i]);  // pairs 1..10
        putByte(out, r.status);                            // pair 11
        putByte(out, r.phase);                             // pair 12
        putDecimal(out, r.model == 6 ? r.humidity : 0);    // pair 13
        putTenths(out, t[5]);                              // pairs 14, 15
    } else {
        putByte(out, 0);                                 // pair 1
        putByte(out, t[4]);                              // pair 2: T5
        putByte(out, t[5]);                              // pair 3: T6
        putByte(out, r.pair4);                           // pair 4
        putByte(out, r.pair5);                           // pair 5
        for (int i = 0; i < 4; ++i) putByte(out, t[i]);  // pairs 6..9: T1..T4
        putByte(out, 0);                                 // pair 10
        putByte(out, r.status);                          // pair 11
        putByte(out, r.phase);                           // pair 12
        putByte(out, 0);                                 // pair 13
        putTenths(out, r.param);                         // pairs 14, 15
    }
    out += kCr;
    return out;
}

int markedValue(int value, int slot, int max) {
    // base keeps value's tens and puts the slot digit in the units; the nearest of base-10, base
    // and base+10 within 0..max wins, an earlier candidate on a tie. Value 48, slot 3: 33, 43 and
    // 53 give 43 and 53 at distance 5, so 43 stays.
    const int base = value - value % 10 + slot;
    int best = -1;
    for (const int v : {base - 10, base, base + 10}) {
        if (v < 0 || v > max) continue;
        if (best < 0 || std::abs(v - value) < std::abs(best - value)) best = v;
    }
    return best;
}

void markForSlot(Reply& r, bool readBack) {
    const int s = r.slot;
    const bool decimal = isDecimalLayout(r.model);
    const int tempMax = decimal ? 9999 : 255;
    // In the decimal layout T6 shares its pairs with a value read back.
    const int temps = decimal && readBack ? 5 : 6;
    for (int i = 0; i < temps; ++i) r.temps[i] = markedValue(r.temps[i], s, tempMax);
    r.pair4 = markedValue(r.pair4, s, 255);
    r.pair5 = markedValue(r.pair5, s, 255);
    r.humidity = markedValue(r.humidity, s, 99);
    // Without a read-back the parameter pairs carry the slot's mark: slot 3 gives 3333, sent as
    // "33" "33".
    if (!readBack) r.param = 1111 * s;
}

std::optional<int> pairByte(std::string_view reply, int n) {
    if (reply.size() != kReplySize || n < 1 || n > kPairs) return std::nullopt;
    // STX, slot and model fill positions 0..2, so pair n starts at 2n+1: pair 1 at 3..4, pair 15
    // at 31..32, CR at 33.
    const std::size_t at = 2 * n + 1;
    return digit(reply[at]) + 16 * digit(reply[at + 1]);
}

std::optional<int> pairDecimal(std::string_view reply, int n) {
    if (reply.size() != kReplySize || n < 1 || n > kPairs) return std::nullopt;
    const std::size_t at = 2 * n + 1;
    return digit(reply[at]) + 10 * digit(reply[at + 1]);
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == kStx) {
            out += "<STX>";
        } else if (c == kCr) {
            out += "<CR>";
        } else if (c == kEsc) {
            out += "<ESC>";
        } else if (u < 32 || u > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace sim
