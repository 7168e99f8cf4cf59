// The data-file reader on any bytes, and on every file the writer can produce: what
// the header and records hold is what the reader gives back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "platform/format.h"
#include "records/datafile.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// Invariants any parsed file must meet, whatever its bytes: at most max records, with moreRecords
// set only once that cap is reached; a record length from 6 to kMaxValues; a report lot of exactly
// kLotLength; an unreadable count that is positive exactly when firstUnreadableLine is; and
// cutValues within one record.
void checkParsed(const records::DataFile& f, qsizetype max) {
    require(f.records.size() <= max);
    require(!f.moreRecords || f.records.size() == max);
    require(f.recordLength() >= 6 && f.recordLength() <= records::kMaxValues);
    require(f.reportLot().size() == ZUNO1::kLotLength);
    require(f.unreadable >= 0 && (f.unreadable > 0) == (f.firstUnreadableLine > 0));
    require(f.cutValues >= 0 && f.cutValues <= f.recordLength());
}

// A header and records as the logger writes them, from fuzzer bytes.
void roundTrip(FuzzedDataProvider& in) {
    const int slot = in.ConsumeIntegralInRange(1, 6);
    const int model = in.ConsumeIntegralInRange(1, 7);
    const QString lot = QString::fromLatin1(in.ConsumeRandomLengthString(16));
    const QDateTime created(
        QDate(in.ConsumeIntegralInRange(1990, 2099), in.ConsumeIntegralInRange(1, 12),
              in.ConsumeIntegralInRange(1, 28)),
        QTime(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59),
              in.ConsumeIntegralInRange(0, 59)));
    const int code = records::headerCode(model);
    // The record length comes from the header code the model maps to, so every record below
    // carries exactly that many values.
    const int length = records::recordLength(code);
    QByteArray bytes = records::headerBytes(slot, model, lot, created);
    QList<QList<qint64>> written;
    const int count = in.ConsumeIntegralInRange(0, 3);
    for (int n = 0; n < count; ++n) {
        QList<qint64> values;
        for (int i = 0; i < length; ++i) values << in.ConsumeIntegral<int16_t>();
        bytes += records::recordBytes(values);
        written << values;
    }

    const records::DataFile f = records::parseDataFile(bytes);
    checkParsed(f, ZUNO1::kReportCapacity);
    require(f.slot == slot && f.headerCode == code);
    // Only the RT58HW header code gives the file a lot line.
    require(f.lotLine.has_value() == (code == ZUNO1::RT58HW));
    require(f.date == platform::GeneralDate(created));
    require(f.records.size() == written.size());
    // A file laid out by the writer must parse with no unreadable lines and no cut values.
    require(f.unreadable == 0 && f.cutValues == 0);
    // The reader gives values back as doubles, so each written integer must come back as that same
    // number.
    for (qsizetype n = 0; n < written.size(); ++n)
        for (int i = 0; i < length; ++i) require(f.records[n].values[i] == double(written[n][i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkParsed(records::parseDataFile(bytes), ZUNO1::kReportCapacity);
    // A second, tiny cap taken from the input size (0 to 3): for example, size 10 gives a cap of 2
    // records.
    const qsizetype small = size % 4;
    checkParsed(records::parseDataFile(bytes, small), small);
    // Every other input also lays out a file through the writer.
    if (size % 2 == 1) {
        FuzzedDataProvider in(data, size);
        roundTrip(in);
    }
    return 0;
}
