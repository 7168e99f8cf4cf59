// The trail's reader and verifier on any bytes, as anyone with file access can hand them to
// zuno --verify: every line the grammar takes is written back by the writer and read again
// to the same entry; the whole input, as a month's journal beside a data file, is verified
// to one of the documented verdicts.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "audit/entry.h"
#include "audit/verify.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void roundTrip(QByteArrayView line) {
    const auto p = audit::Parse(line);
    if (!p) return;
    require(audit::Code(audit::kGenesis, p->body).size() == 64);
    const QByteArray again = audit::Line(p->entry, audit::kGenesis);
    const auto q = audit::Parse(again);
    require(q.has_value());
    require(q->entry.seq == p->entry.seq && q->entry.time == p->entry.time);
    require(q->entry.details.toString() ==
            audit::Details::parse(q->entry.details.toString()).toString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : bytes.split('\n')) roundTrip(line);

    static QTemporaryDir dir;
    const QString journal = dir.path() + "/auditoria-2026-12.log";
    QFile f(journal);
    require(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const audit::FolderCheck check = audit::VerifyFolder(dir.path(), {"*.KVS"});
    const int status = check.exitCode();
    require(status >= 0 && status <= 3);
    for (const audit::FileCheck& c : check.files) require(!audit::VerdictLine(c).isEmpty());
    // The data files it named are not there; nothing else may be left for the next input.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        if (name != QLatin1String("auditoria-2026-12.log")) QFile::remove(dir.path() + "/" + name);
    return 0;
}
