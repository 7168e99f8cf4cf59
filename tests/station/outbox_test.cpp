// The outbox on what the program's own minute logger wrote: every "registro gravado" line
// carries the header or record it names, every "fim de ciclo" its data file.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "../supervisor/fixture.h"
#include "audit/events.h"
#include "park.h"
#include "platform/clock.h"
#include "station/outbox.h"
#include "supervisor/cycles.h"

namespace {

using OutboxTest = SupervisorTest;

// Records 0 and up are told apart by number: 0 is the file header, which must carry a valid
// creation time; any other number is a minute's record, whose first value must be set. A "fim de
// ciclo" line must name its data file with a byte count equal to that file's size on disk.
TEST_F(OutboxTest, TheLoggersLinesCarryTheirRecordsAndDataFiles) {
    writeConfig(configText({1, 2, 0, 0, 0, 0}));
    ASSERT_TRUE(ZUNO1::ReadConfig());
    audit::SetJournalFolder(QStringLiteral("C:\\ZUNO\\"));
    cycles::Reset();
    sim::Park park(38);
    ASSERT_TRUE(park.add(1, 1, 0));
    ASSERT_TRUE(park.add(2, 2, 600));
    const QDateTime origin(QDate(2026, 12, 10), QTime(7, 0));
    bool busy = true;
    // The clock advances one minute per step, from t=20 up to at most a day, and stops as soon as
    // the park is no longer busy. With t = 20, 80, 140 and so on, there are at most 1440 steps.
    // Each setNow makes the journal's timestamps follow this simulated time and not the wall
    // clock.
    for (qint64 t = 20; busy && t < 86400; t += 60) {
        platform::setNow(origin.addSecs(t));
        // step reports trouble as text, so any non-empty string fails the test at the minute it
        // happened.
        ASSERT_EQ(park.step(t), QString());
        busy = park.busy();  // the tick after the last cycle ends closes its file
    }
    // The clock override is cleared before flushing, so nothing written after the loop carries a
    // simulated time.
    platform::setNow({});
    ASSERT_FALSE(busy);
    // Lines queued with JournalLater only reach the files once flushed, and the outbox reads
    // files, so this must come before the outbox is built.
    ASSERT_TRUE(audit::FlushJournal());

    const QString folder = platform::resolvePath(QStringLiteral("C:\\ZUNO\\"));
    // The cursor lives under the fixture's prefix, so each run starts reading from the first
    // journal line.
    station::Outbox box(prefix.path() + "/cursor");
    box.setFolder(folder);
    int headers = 0, records = 0, ends = 0;
    // No confirm is made in this loop. Each call hands out at most 500 lines after those already
    // handed out, and the loop ends when next returns nothing.
    while (const auto batch = box.next(QStringLiteral("sala1"), 500))
        for (const plant::TrailLine& l : batch->lines) {
            SCOPED_TRACE(l.text.toStdString());
            const auto parsed = audit::Parse(l.text);
            ASSERT_TRUE(parsed);
            if (parsed->entry.event == audit::event::Recorded) {
                ASSERT_TRUE(l.record);
                if (l.record->number == 0) {
                    ++headers;
                    EXPECT_TRUE(l.record->created.isValid());
                } else {
                    ++records;
                    ASSERT_FALSE(l.record->values.isEmpty());
                    EXPECT_TRUE(l.record->values.first().value);
                }
            } else if (parsed->entry.event == audit::event::CycleEnded) {
                ++ends;
                ASSERT_TRUE(l.datafile);
                EXPECT_EQ(l.datafile->bytes, QFileInfo(folder + "/" + l.datafile->name).size());
            }
        }
    // There are two headers and two ends, one of each per cycle the two added controllers ran.
    // More than 60 records means the cycles together logged over an hour of minutes.
    EXPECT_EQ(headers, 2);
    EXPECT_GT(records, 60);
    EXPECT_EQ(ends, 2);
}

}  // namespace
