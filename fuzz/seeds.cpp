// Seed corpora from the real writers: replies laid out by the simulated controllers
// while their cycles run, configurations written by GravaConfig, and data files
// written by the minute logger from those replies. Usage: fuzz_seeds <folder>.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>

#include "audit/events.h"
#include "audit/journal.h"
#include "plant/wire.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "records/logger.h"
#include "sim/controller.h"
#include "sim/models.h"
#include "supervisor/frames.h"
#include "supervisor/zuno1.h"

namespace {

QString outDir;

void save(const QString& target, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(outDir + "/" + target);
    QFile f(outDir + "/" + target + "/" + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void configs() {
    using namespace ZUNO1;
    resetSlotTable();
    ApplyDefaults();
    GravaConfig();
    save("config", "defaults.cfg", readAll(platform::resolvePath(kConfigPath)));

    PortChoice = 1;
    InstalledModel = {0, 1, 2, 3, 4, 5, 6};
    FileLetter = {0, 65, 66, 90, 67, 65, 77};
    DataPath = QStringLiteral("D:\\DADOS, ZUNO\\");
    TransducerScale = 1;
    AccessPassword = 1234;
    GravaConfig();
    save("config", "installed.cfg", readAll(platform::resolvePath(kConfigPath)));

    InstalledModel = {0, 0, 7, 0, 0, 0, 0};
    DataPath = QStringLiteral("/srv/zuno/dados");
    TransducerScale = 0;
    AccessPassword = 9999;
    GravaConfig();
    save("config", "unix-path.cfg", readAll(platform::resolvePath(kConfigPath)));
}

// Every model on slot (model - 1) % 6 + 1 runs its first cycle; replies are taken
// every simulated minute and logged.
void repliesAndDataFiles() {
    using namespace ZUNO1;
    resetSlotTable();
    records::ResetLogger();
    DataPath = QStringLiteral("C:\\ZUNO\\");
    audit::SetJournalFolder(DataPath);
    FileLetter.fill('A');
    CycleStatus.fill(99);
    platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
    for (const sim::Model& m : sim::models()) {
        const int slot = (m.code - 1) % 6 + 1;
        const int scale = m.code % 2;
        TransducerScale = Integer(scale);
        sim::Controller c(m, 60.0);
        c.command(m.cycles.front().startCode, 0, 0);
        InstalledModel.fill(0);
        InstalledModel[slot] = Integer(m.code);
        records::ResetLogger();
        const QString folder = platform::resolvePath(DataPath);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int minute = 0; minute < 12; ++minute) {
            const double now = minute * 60.0;
            c.advance(now);
            const std::string frame = sim::encodeReply(c.reply(slot, now, scale ? 25.0 : 38.0));
            const QByteArray bytes(frame.data(), qsizetype(frame.size()));
            if (minute % 4 == 0)
                save("reply", QStringLiteral("model%1-minute%2").arg(m.code).arg(minute), bytes);
            if (const auto r = DecodeReply(bytes, scale)) ZUNO1::StoreReply(slot, *r);
            if (m.code == RT58HW) LotRecord[slot] = QStringLiteral("L%1").arg("LOTE-42", -10);
            RecordMinute();
            platform::advanceNow(60);
        }
        audit::FlushJournal();
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (name.startsWith(QLatin1String("auditoria-")))
                save("trail", QStringLiteral("model%1").arg(m.code), readAll(folder + "/" + name));
            else if (name != QLatin1String("ZUNO.CFG"))
                save("datafile", QStringLiteral("model%1-%2").arg(m.code).arg(name),
                     readAll(folder + "/" + name));
    }
}

// The plant's messages as a station and the archiver write them.
void wireMessages() {
    const QDateTime t(QDate(2026, 12, 13), QTime(10, 4, 31), QTimeZone(-3 * 3600));
    plant::TrailBatch b{QStringLiteral("sala1"), QStringLiteral("auditoria-2026-12.log"), {}};
    QByteArray previous = audit::kGenesis;
    for (int n = 1; n <= 3; ++n) {
        const audit::Entry e{
            n, t.addSecs(60 * n), audit::event::Recorded, QStringLiteral("controlador 2 KVS"),
            audit::Details::text(QStringLiteral("arquivo 261213A2.KVS, registro %1").arg(n))};
        const QByteArray line = audit::Line(e, previous);
        previous = line.right(64);
        plant::Record r;
        r.file = QStringLiteral("261213A2.KVS");
        r.number = n - 1;
        r.slot = 2;
        r.model = QStringLiteral("KVS");
        r.created = r.minute = e.time;
        r.values = {{"T1", 121.5, "°C"}, {"Pext", std::nullopt, "bar"}};
        b.lines.append({n, line, previous, r, plant::DataFileSum{r.file, 120, previous}});
    }
    save("wire", "trail", plant::TrailPayload(b));
    save("wire", "confirmation", plant::ConfirmationPayload({b.journal, 3}));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir prefix;
    qputenv("ZUNO_PREFIX", QFile::encodeName(prefix.path()));
    configs();
    repliesAndDataFiles();
    wireMessages();
    return 0;
}
