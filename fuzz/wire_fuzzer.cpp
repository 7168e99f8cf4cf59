// The plant's message reader on any bytes, as anyone who may publish to the broker can
// send them: a message read is written back and read again to the same message.
#include <cstdint>
#include <cstdlib>

#include "plant/wire.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    plant::ParseTopic(bytes);
    const auto trail = plant::ReadTrail(bytes);
    if (const auto* batch = std::get_if<plant::TrailBatch>(&trail)) {
        require(!batch->lines.isEmpty() && batch->lines.size() <= plant::kMaxLines);
        const auto again = plant::ReadTrail(plant::TrailPayload(*batch));
        require(std::holds_alternative<plant::TrailBatch>(again));
        require(std::get<plant::TrailBatch>(again) == *batch);
    } else {
        require(!std::get<plant::Refusal>(trail).reason.isEmpty());
    }
    const auto confirmation = plant::ReadConfirmation(bytes);
    if (const auto* c = std::get_if<plant::Confirmation>(&confirmation))
        require(std::get<plant::Confirmation>(
                    plant::ReadConfirmation(plant::ConfirmationPayload(*c))) == *c);
    return 0;
}
