// plant_station: one station of the plant soak, headless, in the prefix ZUNO_PREFIX names
// (ZUNO.CFG and planta.conf there). The program's own journal, minute logger, cycles and
// publisher run on the event loop while a park of simulated controllers is heard one
// simulated minute every TICK ms, from the START of the day for MINUTES. Started again in
// the same prefix it goes on from where its journal stands, after a restart's gap. When
// the day is done it waits (up to WAIT s) for the archive to confirm its last line.
//   plant_station --index N --seed S [--tick MS] [--start ISO] [--minutes M] [--wait S]
// Beside the journal: latencias.txt, "write_ms confirm_ms" (epoch ms) per journal line
// confirmed; tempos.txt, "conectado ms" at each connection.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "audit/events.h"
#include "audit/journal.h"
#include "park.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "records/logger.h"
#include "station/plantfile.h"
#include "station/publisher.h"
#include "supervisor/audit.h"
#include "supervisor/cycles.h"
#include "supervisor/zuno1.h"

namespace {

constexpr qint64 kFirstTick = 20;  // s after the day's start
constexpr qint64 kRestart = 120;   // s of the simulated day a restart takes

// Nobody answers a box here: it is told, and counts as a fault of the run.
class NoOperator : public platform::DialogService {
  public:
    platform::Answer message(const QString& text, platform::Buttons, platform::Icon,
                             const QString&) override {
        std::fprintf(stderr, "plant_station: caixa de mensagem: %s\n", qPrintable(text));
        ++shown;
        return platform::Answer::No;
    }
    QString input(const QString&, const QString&, const QString&) override { return {}; }
    void beep() override {}
    int shown = 0;
};

qint64 epochMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// When each journal line went down, until the archive confirms it.
class Timings {
  public:
    explicit Timings(const QString& folder) : folder_(folder) {
        out_.setFileName(platform::resolvePath(QStringLiteral("C:\\ZUNO\\latencias.txt")));
        out_.open(QIODevice::Append);
    }
    // The lines written since the last look; those already there at start are not timed.
    void look(bool timed = true) {
        const QString name = audit::JournalFileName(platform::Now().date());
        if (name != journal_) journal_ = name, offset_ = 0, lines_ = 0;
        QFile f(folder_ + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset_)) return;
        const QByteArray more = f.readAll();
        const qsizetype end = more.lastIndexOf('\n') + 1;
        const qint64 now = epochMs();
        for (qint64 n = more.left(end).count('\n'); n > 0; --n)
            timed ? waiting_.push_back({++lines_, now}) : void(++lines_);
        offset_ += end;
    }
    void confirmed(const QString& journal, qint64 line) {
        if (journal != journal_) return;
        const qint64 now = epochMs();
        QByteArray text;
        while (!waiting_.empty() && waiting_.front().line <= line) {
            text += QByteArray::number(waiting_.front().ms) + ' ' + QByteArray::number(now) + '\n';
            waiting_.pop_front();
        }
        out_.write(text);
        out_.flush();
    }
    // The journal's last line as it stands.
    std::pair<QString, qint64> end() const { return {journal_, lines_}; }

  private:
    struct Line {
        qint64 line, ms;
    };
    QString folder_, journal_;
    qint64 offset_ = 0, lines_ = 0;
    std::deque<Line> waiting_;
    QFile out_;
};

void note(const QString& text) {
    QFile f(platform::resolvePath(QStringLiteral("C:\\ZUNO\\tempos.txt")));
    if (f.open(QIODevice::Append)) f.write(text.toUtf8() + '\n');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        return i > 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int index = option("--index", "0").toInt();
    const quint32 seed = option("--seed", "1").toUInt();
    const int tickMs = option("--tick", "20").toInt();
    const qint64 minutes = option("--minutes", "1440").toLongLong();
    const int waitS = option("--wait", "600").toInt();
    const QDateTime origin =
        QDateTime::fromString(option("--start", "2026-12-10T07:00:00"), Qt::ISODate);
    auto* dialogs = new NoOperator;
    platform::setDialogService(std::unique_ptr<platform::DialogService>(dialogs));

    platform::preparePrefix();
    ZUNO1::resetSlotTable();
    records::ResetLogger();
    QString why;
    if (!ZUNO1::ReadConfig(&why)) {
        std::fprintf(stderr, "plant_station: ZUNO.CFG: %s\n", qPrintable(why));
        return 2;
    }
    const QString programFolder =
        ZUNO1::DataPath.isEmpty() ? QStringLiteral("C:\\ZUNO\\") : ZUNO1::DataPath;
    audit::ResetJournal();
    audit::SetJournalFolder(programFolder);

    // Where the day stands: after the journal's last entry and a restart's gap.
    const QDateTime last = audit::LastJournalEntry().time;
    qint64 t = kFirstTick;
    if (last.isValid()) t = std::max(t, (origin.secsTo(last) + kRestart) / 60 * 60 + kFirstTick);
    const qint64 end = kFirstTick + minutes * 60;
    platform::setNow(origin.addSecs(t));

    // The program's start, as its main window's load makes it.
    cycles::Reset();
    audit::TakeBackSpilledJournal();
    audit::FlushJournal();
    audit::JournalUncleanStop();
    audit::Event(audit::event::ProgramStarted, 0,
                 QStringLiteral("estação de ensaio %1").arg(index));

    // Each slot's cycles through the day, the same at every start of the station.
    sim::Park park(ZUNO1::TransducerScale == 1 ? 25 : 38);
    for (int slot = 1; slot <= ZUNO1::kSlots; ++slot) {
        QRandomGenerator r(seed * 7919u + quint32(index) * 31u + quint32(slot));
        park.add(slot, ZUNO1::InstalledModel[slot], (slot - 1) * 600 + r.bounded(1800),
                 600 + r.bounded(3000));
    }
    for (qint64 s = kFirstTick; s < t; s += 60) park.step(s, false);

    const station::PlantFile plant =
        station::ReadPlantFile(platform::resolvePath(station::kPlantFile));
    if (!plant.config) {
        std::fprintf(stderr, "plant_station: %s\n", qPrintable(plant.error));
        return 2;
    }
    const QString folder = platform::resolvePath(programFolder);
    Timings timings(folder);
    timings.look(false);
    station::Publisher publisher(*plant.config, platform::resolvePath(station::kCursorFile));
    QObject::connect(
        &publisher, &station::Publisher::confirmed, &app,
        [&](const QString& journal, qint64 line) { timings.confirmed(journal, line); });
    QObject::connect(&publisher, &station::Publisher::statusChanged, &app, [](const QString& s) {
        if (s == QStringLiteral("Planta: conectada"))
            note(QStringLiteral("conectado %1").arg(epochMs()));
    });
    publisher.start();

    QTimer tick, done;
    tick.setTimerType(Qt::PreciseTimer);
    const auto finish = [&] {
        tick.stop();
        cycles::EndAll();
        audit::Event(audit::event::ProgramStopped);
        audit::FlushJournal();
        timings.look();
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&done, &QTimer::timeout, &app, [&, waited] {
            const auto [journal, line] = timings.end();
            const station::Position cursor = publisher.outbox().cursor();
            if (cursor.journal == journal && cursor.line >= line)
                return app.exit(dialogs->shown ? 1 : 0);
            if (waited.elapsed() > waitS * 1000) {
                std::fprintf(stderr, "plant_station %d: %lld linhas sem confirmação após %d s\n",
                             index, line - (cursor.journal == journal ? cursor.line : 0), waitS);
                app.exit(3);
            }
        });
        done.start(100);
    };
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        t += 60;
        platform::setNow(origin.addSecs(t));
        if (const QString refused = park.step(t); !refused.isEmpty()) {
            std::fprintf(stderr, "plant_station %d: %s\n", index, qPrintable(refused));
            app.exit(4);
        }
        timings.look();
        if (t >= end) finish();
    });
    if (t >= end)
        finish();
    else
        tick.start(tickMs);
    return app.exec();
}
