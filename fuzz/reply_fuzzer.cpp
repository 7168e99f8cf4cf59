// The reply decoder on any bytes, and on every reply the simulated controllers can lay
// out: what a controller encodes is what the decoder gives back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sim/frames.h"
#include "supervisor/frames.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// What holds for any reply the decoder accepts, whatever its bytes.
void checkDecoded(const ZUNO1::ReplyValues& r) {
    require(r.slot >= 0 && r.slot <= 6);
    require(std::isfinite(r.outerPressure) && std::isfinite(r.innerPressure));
    // A refused reply only reaches the staging row; an accepted one is in range.
    if (r.slot != 0) require(r.humidity <= (r.model == 6 ? 99 : 100));
}

// A reply as a controller of the given model would lay it out, from fuzzer bytes.
void roundTrip(FuzzedDataProvider& in) {
    sim::Reply s;
    s.slot = in.ConsumeIntegralInRange(1, 6);
    s.model = in.ConsumeIntegralInRange(1, 7);
    const bool decimal = sim::isDecimalLayout(s.model);
    for (int& t : s.temps) t = in.ConsumeIntegralInRange(0, decimal ? 9999 : 255);
    s.pair4 = in.ConsumeIntegralInRange(0, 255);
    s.pair5 = in.ConsumeIntegralInRange(0, 255);
    s.status = in.ConsumeIntegralInRange(0, 255);
    s.phase = in.ConsumeIntegralInRange(0, 255);
    s.humidity = in.ConsumeIntegralInRange(0, 99);
    s.param = in.ConsumeIntegralInRange(0, 9999);
    const int scale = in.ConsumeIntegralInRange(0, 1);

    const std::string frame = sim::encodeReply(s);
    const std::optional<ZUNO1::ReplyValues> r =
        ZUNO1::DecodeReply(QByteArray(frame.data(), qsizetype(frame.size())), scale);
    require(r.has_value());
    checkDecoded(*r);
    require(r->slot == s.slot && r->model == s.model);
    for (int i = 0; i < 6; ++i) require(r->temp[i] == s.temps[i]);
    require(r->cycleStatus == s.status && r->cyclePhase == s.phase);
    const int param = decimal ? s.temps[5] : s.param;
    require(r->paramLow == param % 100 && r->paramHigh == param / 100);
    if (s.model == 6) require(r->humidity == s.humidity);
    if (!decimal) {
        const double k = scale == 1 ? 25.0 : 38.0;
        require(r->temp[6] == std::lround((s.pair4 - 38) * 100.0 / 153.0));
        require(r->outerPressure == (s.pair4 - 38) / k - 1);
        require(r->innerPressure == (s.pair5 - 38) / k - 1);
        require(r->humidity == std::min((s.pair4 - 28) * 100.0 / 113.0, 100.0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int scale : {0, 1}) {
        if (const auto r = ZUNO1::DecodeReply(bytes, scale)) checkDecoded(*r);
    }
    FuzzedDataProvider in(data, size);
    roundTrip(in);
    return 0;
}
