// The configuration reader on any bytes. A file it refuses leaves the fields alone
// (TransducerScale aside); a file it takes is written back by the writer and read
// again to the same fields.
#include <cstdint>
#include <cstdlib>

#include "supervisor/zuno1.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

struct Fields {
    ZUNO1::Integer port;
    ZUNO1::PerSlot<ZUNO1::Integer> models, letters;
    QString path;
    ZUNO1::Integer scale;
    double password;

    static Fields now() {
        using namespace ZUNO1;
        return {PortChoice, InstalledModel, FileLetter, DataPath, TransducerScale, AccessPassword};
    }
    bool sameButScale(const Fields& o) const {
        return port == o.port && models == o.models && letters == o.letters && path == o.path &&
               password == o.password;
    }
};

// Only the fields the file holds; the whole slot table is too slow to clear per input.
void clearConfig() {
    using namespace ZUNO1;
    PortChoice = 0;
    InstalledModel.fill(0);
    FileLetter.fill(0);
    DataPath.clear();
    TransducerScale = 0;
    AccessPassword = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ZUNO1;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    clearConfig();
    ApplyDefaults();
    const Fields before = Fields::now();
    if (!ReadConfig(bytes)) {
        require(Fields::now().sameButScale(before));
        return 0;
    }
    const Fields read = Fields::now();
    const QByteArray written = ConfigText();
    clearConfig();
    require(ReadConfig(written));
    const Fields again = Fields::now();
    require(again.sameButScale(read) && again.scale == read.scale);
    return 0;
}
