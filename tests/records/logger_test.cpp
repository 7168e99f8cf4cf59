/*
 * Drives the minute logger through the LoggerTest fixture and checks byte by byte what reaches
 * disk. Each tick writes one record for each running slot into a data file under DataPath. The
 * file is named by date, letter, slot and model extension, and its header holds the slot, the
 * header code, an optional lot and the first tick's time. The clock moves one minute after each
 * tick. A cycle starts with run() before ticking and ends with stop() plus one more tick. When a
 * folder, drive or trail refuses a write, records wait in memory (PendingCount) and go down in
 * order later, while the slot tables, logger, journal and stub dialogs carry state from tick to
 * tick.
 */
#include <QTemporaryDir>

#include "logfixture.h"
#include "records/trail.h"

using namespace ZUNO1;

namespace {

// Number lines: blank or minus, digits, blank, CR LF.
QByteArray lines(std::initializer_list<qint64> values) {
    // Each value becomes a sign character (a minus, or a blank for zero and up), its magnitude and
    // " \r\n". For example, lines({-5, 24}) gives "-5 \r\n 24 \r\n", the layout expected for every
    // number in a header or record.
    QByteArray out;
    for (qint64 v : values)
        out += (v < 0 ? "-" : " ") + QByteArray::number(std::llabs(v)) + " \r\n";
    return out;
}

QList<double> firstValues(const records::DataFile& f) {
    QList<double> out;
    // Takes the first value of every record in file order; a record whose first value is empty
    // shows as -9999, so a gap breaks the expected list instead of vanishing.
    for (const auto& r : f.records) out << r.values[0].value_or(-9999);
    return out;
}

// Sets one slot's seven temperatures, two pressures and humidity, the inputs a tick reads when it
// writes that slot's record.
void setValues(int slot, std::array<Integer, 7> temps, double outer, double inner,
               double humidity) {
    // Temp1 to Temp7 are separate per-slot tables, so pointers to them let one loop index by
    // temperature.
    const std::array t{&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6, &Temp7};
    for (int i = 0; i < 7; ++i) (*t[i])[slot] = temps[i];
    OuterPressure[slot] = outer;
    InnerPressure[slot] = inner;
    Humidity[slot] = humidity;
}

}  // namespace

TEST_F(LoggerTest, NewFileAndAppendedRecordPerModel) {
    struct Case {
        int slot;
        int model;
        const char* lot;
        const char* name;
        QByteArray header;
        QByteArray first;
        QByteArray second;
    };
    const QByteArray date = "10/12/2004 14:35:22\r\n";
    const QByteArray temps = lines({121, 120, -5, 0, 1800, 33});
    const QByteArray temps2 = lines({-300, 120, -5, 0, 1800, 33});
    // Eleven NUL bytes is the lot line RT58HW is expected to write when LotRecord is left as
    // resetSlotTable leaves it, eleven characters like "LAB-12     ".
    const QByteArray noLot = QByteArray(11, '\0') + "\r\n";
    // Pressures 0.24 and -0.505 bar, then 1.15 and 0.57 bar: 1.15 x 100 and 0.57 x 100
    // land just below 115 and 57 in binary and still count as them.
    const Case cases[] = {
        {1, KVS, "", "041210A1.KVS", lines({1, 1}) + date, temps + lines({24, -51}),
         temps2 + lines({115, 57})},
        {2, PRXT, "", "041210A2.PRX", lines({2, 2}) + date, temps + lines({24, -51}),
         temps2 + lines({115, 57})},
        {3, GZO1, "", "041210A3.GZO", lines({3, 3}) + date, temps + lines({56, -51}),
         temps2 + lines({45, 57})},
        {4, GZONEO, "", "041210A4.GZO", lines({4, 3}) + date, temps + lines({56, -51}),
         temps2 + lines({45, 57})},
        {5, GZO2, "", "041210A5.GZO", lines({5, 5}) + date, temps + lines({77, -51}),
         temps2 + lines({77, 57})},
        {6, TERMA, "", "041210A6.TER", lines({6, 4}) + date, temps, temps2},
        {1, RT58HW, "LAB-12     ", "041210A1.HW", lines({1, 6}) + "LAB-12     \r\n" + date,
         temps + lines({56}), temps2 + lines({45})},
        {2, RT58HW, nullptr, "041210A2.HW", lines({2, 6}) + noLot + date, temps + lines({56}),
         temps2 + lines({45})},
    };
    // A header is lines({slot, header code}), RT58HW's lot line, then the date. A record is six
    // temperatures, then the model's extra numbers: both pressures x100 for KVS and PRXT, humidity
    // and inner pressure for GZO1 and GZONEO, Temp7 and inner pressure for GZO2, humidity alone
    // for RT58HW, nothing for TERMA. Humidity 45.7 is expected as 45.
    for (const Case& c : cases) {
        // Each case starts from an empty slot table and logger, with the SetUp globals set again,
        // because the previous case moved its slot's letter and left its cycle status at 1.
        resetSlotTable();
        records::ResetLogger();
        DataPath = "C:\\ZUNO\\";
        FileLetter.fill('A');
        CycleStatus.fill(99);
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
        if (c.lot) LotRecord[c.slot] = c.lot;
        run(c.slot, c.model);
        setValues(c.slot, {121, 120, -5, 0, 1800, 33, 77}, 0.24, -0.505, 56);
        // The first tick creates the file with its header and first record, and stores its name
        // under DataPath as typed in DataFileName.
        ticks(1);
        const QString file = zuno() + "/" + c.name;
        EXPECT_EQ(bytes(file), c.header + c.first) << c.name;
        EXPECT_EQ(DataFileName[c.slot], QString("C:\\ZUNO\\") + c.name);

        setValues(c.slot, {-300, 120, -5, 0, 1800, 33, 77}, 1.15, 0.57, 45.7);
        // RT58HW writes only at the first tick of a cycle and every tenth after, so its second
        // record needs ten more ticks; the other models here write at the next tick.
        ticks(c.model == RT58HW ? 10 : 1);
        EXPECT_EQ(bytes(file), c.header + c.first + c.second) << c.name;

        // The reader takes back what was written.
        const records::DataFile f = records::parseDataFile(bytes(file));
        // Parsing must give back the slot, the model's header code, the date and both records;
        // re-encoding each record's recordLength values with lines() must rebuild the exact
        // expected bytes.
        ASSERT_EQ(f.records.size(), 2) << c.name;
        EXPECT_EQ(f.slot, c.slot);
        EXPECT_EQ(f.headerCode, records::headerCode(c.model));
        EXPECT_EQ(f.date, "10/12/2004 14:35:22");
        for (int n = 0; n < 2; ++n) {
            QByteArray again;
            for (int i = 0; i < f.recordLength(); ++i)
                again += lines({qint64(*f.records[n].values[i])});
            EXPECT_EQ(again, n == 0 ? c.first : c.second) << c.name;
        }
    }
}

TEST_F(LoggerTest, WasherDryerRecordsAtItsFirstTickAndEveryTenth) {
    // Pairs of ticks in one cycle and records expected: writes fall on ticks 1, 11, 21 and so on,
    // so 10 ticks give one record, 11 give two and 25 give three.
    const std::pair<int, int> ticksAndRecords[] = {{1, 1}, {9, 1}, {10, 1}, {11, 2}, {25, 3}};
    // Each round ends with a stop and one more tick, which closes the cycle (LoggingActive and
    // LogCountdown back to 0), so the next round opens a file of its own and the counts never add
    // up.
    for (const auto& [n, expected] : ticksAndRecords) {
        run(2, RT58HW);
        ticks(n);
        stop(2);
        ticks(1);
        EXPECT_EQ(LoggingActive[2], 0);
        EXPECT_EQ(LogCountdown[2], 0);
        const auto f = records::readDataFile(DataFileName[2]);
        ASSERT_TRUE(f) << n;
        EXPECT_EQ(f->records.size(), expected) << n << " ticks";
    }
}

TEST_F(LoggerTest, OnlyAStatusBelowFourIsRecorded) {
    // Statuses for slots 1 to 6: 0 and 3 are logged, while 4, 50 and 99 are not; slot 6's status 2
    // would be logged, but its model is not one.
    const Integer statuses[] = {0, 3, 4, 50, 99, 2};
    for (int slot = 1; slot <= 6; ++slot) {
        InstalledModel[slot] = KVS;
        CycleStatus[slot] = statuses[slot - 1];
    }
    InstalledModel[6] = 9;  // not a model: skipped
    ticks(2);
    // Only slots 1 and 2 get data files; ZUNO.CFG lies beside them in the same folder.
    EXPECT_EQ(filesIn(zuno()), QStringList({"041210A1.KVS", "041210A2.KVS", "ZUNO.CFG"}));
    // Index 0 of a PerSlot table has no slot; after two ticks only slots 1 and 2 are logging.
    EXPECT_EQ(LoggingActive, (PerSlot<Integer>{0, 1, 1, 0, 0, 0, 0}));
}

TEST_F(LoggerTest, LetterUsedMovesOnAndIsSaved) {
    // Slot 1's 'A' is used and moves to 'B', and slot 2's 'Z' wraps to 'A'. Slots 3 (0) and 4
    // (200) hold no letter and use 'A'. Slot 5's 'M' becomes 'N'.
    FileLetter = {0, 'A', 'Z', 0, 200, 'M', 'A'};
    // loadMainWindow writes the configuration, so the moved letters below can be checked in
    // ZUNO.CFG.
    Form1& f = loadMainWindow();
    struct Case {
        int slot;
        char used;
        Integer saved;
    };
    const Case cases[] = {
        {1, 'A', 'B'}, {2, 'Z', 'A'}, {3, 'A', 'B'}, {4, 'A', 'B'}, {5, 'M', 'N'}};
    for (const Case& c : cases) run(c.slot, TERMA);
    ticks(1);
    const QList<QByteArray> config = configLines();
    for (const Case& c : cases) {
        EXPECT_EQ(DataFileName[c.slot],
                  QString("C:\\ZUNO\\041210%1%2.TER").arg(c.used).arg(c.slot));
        EXPECT_EQ(FileLetter[c.slot], c.saved) << c.slot;
        EXPECT_EQ(config[7 + c.slot - 1], QByteArray::number(c.saved) + "\r") << c.slot;
    }
    // The label shows slot 5's new file name.
    EXPECT_EQ(f.Label6->text(), "C:\\ZUNO\\041210M5.TER");
}

TEST_F(LoggerTest, NoFileIsEverReplaced) {
    // Left from an earlier run, under another case.
    QFile old(zuno() + "/041210b1.kvs");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The lower-case name still counts as letter B for slot 1 today, so B is skipped below and
    // this file must keep its bytes.
    old.write("antigo");
    old.close();

    // 27 cycles of slot 1 on one day.
    for (int cycle = 1; cycle <= 27; ++cycle) {
        // Each cycle writes one record carrying its own number in Temp1, then a stop and a tick
        // end it, so the next cycle opens a new file with the next free letter.
        run(1, KVS);
        Temp1[1] = Integer(cycle);
        ticks(1);
        stop(1);
        ticks(1);
    }
    QStringList names = filesIn(zuno());
    names.removeAll("ZUNO.CFG");
    // 25 single-letter files (A, C to Z), two with "-2", and the old one make 28.
    EXPECT_EQ(names.size(), 28);
    EXPECT_EQ(bytes(zuno() + "/041210b1.kvs"), "antigo");
    // A, C..Z, then every letter taken: a number after the letter in turn.
    const std::pair<const char*, int> firsts[] = {{"041210A1.KVS", 1},
                                                  {"041210C1.KVS", 2},
                                                  {"041210Z1.KVS", 25},
                                                  {"041210A1-2.KVS", 26},
                                                  {"041210B1-2.KVS", 27}};
    // Each file's only value is the number of the cycle that made it, so cycle 27 landing in B1-2
    // shows B is skipped alone but free with a number after it.
    for (const auto& [name, cycle] : firsts) {
        const auto f = records::readDataFile(zuno() + "/" + name);
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(firstValues(*f), QList<double>({double(cycle)})) << name;
    }
    // Once cycle 27 uses B, the slot's letter moves on to C.
    EXPECT_EQ(FileLetter[1], 'C');
}

TEST_F(LoggerTest, ARunningCycleKeepsItsFile) {
    // Across midnight, and with the data folder changed under it.
    platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(23, 58, 40)));
    run(1, KVS);
    ticks(1);
    // The new folder is not used while the cycle runs and is not even made.
    DataPath = "C:\\ZUNO\\NOVA\\";
    ticks(2);
    EXPECT_EQ(DataFileName[1], "C:\\ZUNO\\041210A1.KVS");
    EXPECT_EQ(records::readDataFile(DataFileName[1])->records.size(), 3);
    EXPECT_FALSE(QDir(zuno() + "/NOVA").exists());

    stop(1);
    ticks(1);
    // After the stop, the clock is at 00:02:40 on the 11th, so the new cycle takes the new folder,
    // the new day (041211) and the slot's next letter, B.
    run(1, KVS);
    ticks(1);
    EXPECT_EQ(DataFileName[1], "C:\\ZUNO\\NOVA\\041211B1.KVS");
    EXPECT_TRUE(QFile::exists(zuno() + "/NOVA/041211B1.KVS"));
}

TEST_F(LoggerTest, FileLandsInTheFolderAsTypedAndMissingFoldersAreMade) {
    const QString outside = prefix.path() + "/fora";
    struct Case {
        QString dataPath;
        QString name;
        QString onDisk;
    };
    // DataFileName keeps the path as typed and adds a separator where one is missing: a backslash
    // after the C: paths, a slash after the others. The lower-case c:\zuno lands in the same
    // folder as C:\ZUNO, and missing folders such as Dados/Novos are made.
    const Case cases[] = {
        {"C:\\ZUNO\\", "C:\\ZUNO\\041210A1.KVS", zuno() + "/041210A1.KVS"},
        {"C:\\ZUNO", "C:\\ZUNO\\041210A2.KVS", zuno() + "/041210A2.KVS"},
        {"c:\\zuno\\Dados\\Novos", "c:\\zuno\\Dados\\Novos\\041210A3.KVS",
         zuno() + "/Dados/Novos/041210A3.KVS"},
        {outside + "/a", outside + "/a/041210A4.KVS", outside + "/a/041210A4.KVS"},
        {outside + "/b/", outside + "/b/041210A5.KVS", outside + "/b/041210A5.KVS"},
    };
    // One slot per case, so each case opens its own file without stopping the earlier cycles.
    int slot = 0;
    for (const Case& c : cases) {
        ++slot;
        DataPath = c.dataPath;
        run(slot, KVS);
        ticks(1);
        EXPECT_EQ(DataFileName[slot], c.name);
        EXPECT_TRUE(QFile::exists(c.onDisk)) << c.onDisk.toStdString();
        EXPECT_EQ(DataPath, c.dataPath);
        // No record is held: each went to disk at its tick.
        EXPECT_EQ(records::PendingCount(), 0);
    }
}

TEST_F(LoggerTest, RecordsWaitForAFolderThatRefusesThemAndFollowInOrder) {
    const QString folder = prefix.path() + "/dados";
    DataPath = folder;
    Form1& f = loadMainWindow();
    // A regular file where the folder should be refuses every write, also to root.
    auto block = [&] {
        QDir(folder).removeRecursively();  // with the trail the start wrote there
        // The blocker only needs to exist at the folder's path; it is created empty and closed
        // when the lambda returns.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    // Each tick records its own number in Temp1, so the file's first values show which ticks
    // reached it and in what order.
    auto tickWith = [&](int n) {
        Temp1[1] = Integer(n);
        ticks(1);
    };
    block();
    run(1, KVS);
    tickWith(0);
    tickWith(1);
    tickWith(2);
    // All three records are held, and the warning names the folder with a trailing '/'.
    EXPECT_EQ(records::PendingCount(), 3);
    EXPECT_TRUE(f.LogWarning->isVisibleTo(&f));
    EXPECT_TRUE(f.LogWarning->text().contains(folder + "/")) << f.LogWarning->text().toStdString();
    // Whole, however long the folder's name.
    EXPECT_GE(f.LogWarning->height(), f.LogWarning->heightForWidth(f.LogWarning->width()));
    // The label must also lie inside the central widget.
    EXPECT_TRUE(f.centralWidget()->rect().contains(f.LogWarning->geometry()));
    // The file's name is fixed at the first tick even though nothing could be written.
    EXPECT_EQ(DataFileName[1], folder + "/041210A1.KVS");

    ASSERT_TRUE(QFile::remove(folder));
    // With the folder free, this tick writes the three held records and its own, in order, and
    // hides the warning.
    tickWith(3);
    EXPECT_FALSE(f.LogWarning->isVisibleTo(&f));
    EXPECT_EQ(records::PendingCount(), 0);

    // Gone in the middle of the cycle, which ends before the folder comes back.
    ASSERT_TRUE(QDir().rename(folder, folder + ".fora"));
    // Renaming moves the folder and its file aside, and block puts a blocker in its place.
    block();
    tickWith(4);
    tickWith(5);
    stop(1);
    // After the stop, tick 6 adds no record (6 is absent below) and ends the cycle, yet records 4
    // and 5 stay held and the warning stays.
    tickWith(6);
    EXPECT_TRUE(f.LogWarning->isVisibleTo(&f));
    EXPECT_EQ(LoggingActive[1], 0);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + ".fora", folder));
    // With the folder and its file back, the held records 4 and 5 follow record 3 in the same file
    // although the cycle has ended.
    tickWith(7);
    EXPECT_FALSE(f.LogWarning->isVisibleTo(&f));

    const auto file = records::readDataFile(DataFileName[1]);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->date, "10/12/2004 14:35:22");  // the first tick's
    EXPECT_EQ(firstValues(*file), QList<double>({0, 1, 2, 3, 4, 5}));
    // None of this opens a dialog; the warning label is the only sign.
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// "&Caminho" on drive D: records into the folder that the link dosdevices/d: leads to.
// Without the link the path is refused; while the drive is away the records wait in memory
// and follow when it is back. Nothing ever lands in the working folder.
TEST_F(LoggerTest, ADataFolderOnAnotherDriveIsTheFolderItsLinkLeadsTo) {
    // A fresh empty working folder, checked at the end to show that nothing was written relative
    // to it.
    QTemporaryDir work;
    // Restores the working folder when the test ends, even after a failed ASSERT, so later tests
    // run where they began.
    struct Cwd {
        QString previous = QDir::currentPath();
        ~Cwd() { QDir::setCurrent(previous); }
    } cwd;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    Form1& f = loadMainWindow();
    const QString disk = prefix.path() + "/disco-d";
    ASSERT_TRUE(QDir().mkpath(disk));

    // With no link for D: the path is refused: DataPath stays as it was and one message says the
    // drive is not available.
    dialogs->inputs = {"D:\\DADOS\\"};
    f.atalho_Click();
    EXPECT_EQ(DataPath, "C:\\ZUNO\\");
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].text.startsWith(
        QString::fromUtf8("A unidade D: não está disponível neste computador.")));

    // platform::driveLink('D') is the link that makes D: lead to disk.
    ASSERT_TRUE(QFile::link(disk, platform::driveLink('D')));
    dialogs->inputs = {"D:\\DADOS\\"};
    f.atalho_Click();
    EXPECT_EQ(DataPath, "D:\\DADOS\\");
    EXPECT_EQ(configLines().value(13), "D:\\DADOS\\\r");
    run(1, KVS);
    const auto tickWith = [&](int n) {
        Temp1[1] = Integer(n);
        ticks(1);
    };
    tickWith(0);
    EXPECT_EQ(DataFileName[1], "D:\\DADOS\\041210A1.KVS");
    EXPECT_TRUE(QFile::exists(disk + "/DADOS/041210A1.KVS"));

    ASSERT_TRUE(QFile::remove(platform::driveLink('D')));  // the disk is taken away
    tickWith(1);
    tickWith(2);
    // Ticks 1 and 2 are held while the link is missing, and the warning names the path as typed.
    EXPECT_EQ(records::PendingCount(), 2);
    EXPECT_TRUE(f.LogWarning->isVisibleTo(&f));
    EXPECT_TRUE(f.LogWarning->text().contains("D:\\DADOS\\")) << f.LogWarning->text().toStdString();

    ASSERT_TRUE(QFile::link(disk, platform::driveLink('D')));
    // With the link back, tick 3 writes the two held records and its own.
    tickWith(3);
    EXPECT_EQ(records::PendingCount(), 0);
    EXPECT_FALSE(f.LogWarning->isVisibleTo(&f));
    QList<double> recorded;
    // The data files, not the trail beside them.
    for (const QString& name : QDir(disk + "/DADOS").entryList({"*.KVS"}, QDir::Files, QDir::Name))
        if (const auto data = records::readDataFile(disk + "/DADOS/" + name))
            recorded += firstValues(*data);
    // The first values of all the data files in DADOS, taken together, must be 0 to 3, each once
    // and in order.
    EXPECT_EQ(recorded, QList<double>({0, 1, 2, 3}));
    EXPECT_TRUE(QDir(work.path()).isEmpty())
        << QDir(work.path()).entryList().join(' ').toStdString();
}

TEST_F(LoggerTest, AFullDiskLeavesNoPartOfARecordBehind) {
    // A full disk takes half of what is written, then fails.
    bool full = false;
    // The hook fails every Write step while full is set and no other step.
    platform::SetDurableFault(
        [&](platform::DurableStep step) { return full && step == platform::DurableStep::Write; });
    run(1, GZO2);
    // Ticks 0, 1, 3 and 4 meet a full disk and ticks 2, 5 and 6 do not, so even the header is
    // first written to a full disk.
    const bool fullAt[] = {true, true, false, true, true, false, false};
    for (int n = 0; n < 7; ++n) {
        full = fullAt[n];
        Temp1[1] = Integer(n);
        ticks(1);
    }
    const QByteArray written = bytes(zuno() + "/041210A1.GZO");
    const records::DataFile f = records::parseDataFile(written);
    // The header still carries GZO2's code 5 and the first tick's time.
    EXPECT_EQ(f.headerCode, 5);
    EXPECT_EQ(f.date, "10/12/2004 14:35:22");
    EXPECT_EQ(firstValues(f), QList<double>({0, 1, 2, 3, 4, 5, 6}));
    // Three header lines plus 7 records of 8 lines each give exactly 59 line ends. Together with
    // the values 0 to 6, this leaves no room for a cut-off piece of a record.
    EXPECT_EQ(written.count('\n'), 3 + 7 * 8);
}

TEST_F(LoggerTest, ACycleGoesOnInANewFileWhenItsOwnCannotTakeIt) {
    // Deleted under the cycle: no headerless file, the rest goes to a file of its own.
    run(1, KVS);
    // Two ticks go into A1 before it is deleted.
    ticks(2);
    ASSERT_TRUE(QFile::remove(zuno() + "/041210A1.KVS"));
    Temp1[1] = 77;
    // The third tick, at 14:37:22, opens B1 with a fresh header instead of writing a headerless
    // A1; the first two records are gone with A1.
    ticks(1);
    EXPECT_FALSE(QFile::exists(zuno() + "/041210A1.KVS"));
    EXPECT_EQ(DataFileName[1], "C:\\ZUNO\\041210B1.KVS");
    auto f = records::readDataFile(DataFileName[1]);
    EXPECT_EQ(f->slot, 1);
    EXPECT_EQ(f->date, "10/12/2004 14:37:22");
    EXPECT_EQ(firstValues(*f), QList<double>({77}));

    // Another model installed at the slot: its records do not go into the old layout.
    InstalledModel[1] = TERMA;
    // A model change under a running cycle leaves B1 with its one record and opens C1 with TERMA's
    // .TER extension.
    ticks(1);
    EXPECT_EQ(DataFileName[1], "C:\\ZUNO\\041210C1.TER");
    EXPECT_EQ(records::readDataFile(DataFileName[1])->records.size(), 1);
    EXPECT_EQ(records::readDataFile("C:\\ZUNO\\041210B1.KVS")->records.size(), 1);
}

TEST_F(LoggerTest, ADiskFailingBetweenTwoStepsLeavesOneHeaderAndEveryRecordOnce) {
    using Step = platform::DurableStep;
    struct Case {
        const char* name;
        QList<Step> failing;  // at the first tick only
        bool fileLost;        // whatever the first tick left is deleted before the next
        bool folderThere = true;
    };
    // In "folder" and "new folder's sync" the folder is missing, so the first tick must make it
    // and the failing step is the making or its sync. The other cases fail at creating the file,
    // writing, cutting back a failed write, or syncing.
    const Case cases[] = {
        {"folder", {Step::MakeFolder}, false, false},
        {"new folder's sync", {Step::SyncFolder}, false, false},
        {"create", {Step::Create}, false},
        {"write", {Step::Write}, false},
        {"write, then the empty file lost", {Step::Write}, true},
        {"write and its cut back", {Step::Write, Step::Cut}, false},
        {"write and its cut back, then the file lost", {Step::Write, Step::Cut}, true},
        {"file sync", {Step::SyncFile}, false},
        {"file sync, then the file lost", {Step::SyncFile}, true},
        {"folder sync", {Step::SyncFolder}, false},
        {"folder sync, then the file lost", {Step::SyncFolder}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and journal, letter 'A' and start time, so every case
        // expects the same file name, date and trail lines.
        const QString folder = prefix.path() + QString("/dados%1").arg(++n);
        DataPath = folder;
        audit::ResetJournal();
        audit::SetJournalFolder(folder);
        FileLetter[1] = 'A';
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
        if (c.folderThere) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        // The hook reads this local list by reference, so clearing it after the first tick ends
        // the fault for the rest of the case.
        QList<Step> failing = c.failing;
        platform::SetDurableFault([&](Step step) { return failing.contains(step); });
        run(1, KVS);
        Temp1[1] = 0;
        ticks(1);
        // Whatever step fails, the first tick's record is held, not counted as written.
        EXPECT_EQ(records::PendingCount(), 1);
        // In the "file lost" cases whatever the first tick left on disk is removed, which must
        // cost neither the header nor the held record.
        if (c.fileLost) QFile::remove(folder + "/041210A1.KVS");
        failing.clear();
        Temp1[1] = 1;
        ticks(1);
        Temp1[1] = 2;
        ticks(1);
        stop(1);
        ticks(1);

        EXPECT_EQ(records::PendingCount(), 0);
        // Only the data file and the month's trail remain, with no second data file or leftover
        // beside them.
        EXPECT_EQ(filesIn(folder), QStringList({"041210A1.KVS", "auditoria-2004-12.log"}));
        const QByteArray written = bytes(folder + "/041210A1.KVS");
        const records::DataFile f = records::parseDataFile(written);
        EXPECT_EQ(f.slot, 1);
        EXPECT_EQ(f.headerCode, 1);
        EXPECT_EQ(f.date, "10/12/2004 14:35:22");
        EXPECT_EQ(firstValues(f), QList<double>({0, 1, 2}));
        // 3 header lines and three records of 8 lines: one header, and records 0, 1 and 2 once
        // each.
        EXPECT_EQ(written.count('\n'), 3 + 3 * 8) << written.constData();

        // The trail holds the header and each record once, the hold and its end.
        const QByteArray trail = bytes(folder + "/auditoria-2004-12.log");
        // Four "registro gravado" lines: the header and the three records, each once.
        EXPECT_EQ(trail.count("| registro gravado | controlador 1 KVS | arquivo 041210A1.KVS, "),
                  4);
        EXPECT_EQ(trail.count("| registros retidos | controlador 1 KVS | arquivo 041210A1.KVS"), 1);
        // One hold, and its end reporting the two records, 0 and 1, written together at the second
        // tick.
        EXPECT_EQ(trail.count("| registros gravados após retenção | controlador 1 KVS | "
                              "arquivo 041210A1.KVS: 2 registros"),
                  1)
            << trail.constData();
        EXPECT_EQ(audit::VerifyFolder(folder, {"*.KVS"}).exitCode(), 0);
    }
}

TEST_F(LoggerTest, AFolderDeletedUnderACycleIsMadeAgainAtItsNextRecord) {
    const QString folder = prefix.path() + "/dados/ciclos";
    DataPath = folder;
    run(1, KVS);
    ticks(1);
    // Removing dados takes the folder, A1 and its first record.
    ASSERT_TRUE(QDir(prefix.path() + "/dados").removeRecursively());
    Temp1[1] = 1;
    ticks(1);
    // The folder is made again at once, so tick 1's record is not held.
    EXPECT_EQ(records::PendingCount(), 0);
    Temp1[1] = 2;
    ticks(1);
    // The lost file's records are gone with it; the cycle goes on in a file of its own.
    EXPECT_EQ(filesIn(folder), QStringList({"041210B1.KVS"}));
    EXPECT_EQ(DataFileName[1], folder + "/041210B1.KVS");
    const auto f = records::readDataFile(DataFileName[1]);
    ASSERT_TRUE(f);
    // B1's header carries the second tick's time, 14:36:22, and B1 holds records 1 and 2.
    EXPECT_EQ(f->date, "10/12/2004 14:36:22");
    EXPECT_EQ(firstValues(*f), QList<double>({1, 2}));
}

TEST_F(LoggerTest, HeldRecordsAreTriedOnceMoreBeforeLeavingAndTheOperatorIsAsked) {
    const QString folder = prefix.path() + "/dados";
    DataPath = folder;
    Form1& f = loadMainWindow();
    QDir(folder).removeRecursively();  // with the trail the start wrote there
    QFile blocker(folder);             // a file where the folder should be refuses every write
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    run(1, KVS);
    run(2, TERMA);
    // Two ticks for two slots hold four records.
    ticks(2);
    ASSERT_EQ(records::PendingCount(), 4);

    // Leaving confirmed, then No to the held records: the program stays, nothing lost.
    const QString question =
        QString(
            "4 registros de ciclos ainda não puderam ser gravados:\n\n"
            "%1/041210A1.KVS (controlador 1): 2 registros\n"
            "%1/041210A2.TER (controlador 2): 2 registros\n\n"
            "Se o programa for encerrado agora, eles serão perdidos. Deseja sair mesmo assim ?")
            .arg(folder);
    // Both ways of leaving, the Sair button and closing the frame, must ask the same question.
    struct Leave {
        const char* how;
        std::function<void()> act;
    };
    const Leave ways[] = {{"Sair", [&] { f.exit_Click(); }}, {"frame", [&] { f.close(); }}};
    for (const Leave& way : ways) {
        SCOPED_TRACE(way.how);
        dialogs->shown.clear();
        // The first Yes confirms leaving; the No answers the held-records question, which lists
        // each file with its slot and count.
        dialogs->answers = {platform::Answer::Yes, platform::Answer::No};
        way.act();
        ASSERT_EQ(dialogs->messages().size(), 2);
        EXPECT_EQ(dialogs->messages()[1].text, question);
        EXPECT_EQ(dialogs->messages()[1].buttons, platform::Buttons::YesNo);
        // After No the program keeps running, the window stays loaded and the warning stays up.
        EXPECT_FALSE(Form1::programEnded());
        EXPECT_TRUE(Form1::loaded());
        EXPECT_TRUE(f.LogWarning->isVisibleTo(&f));
    }
    EXPECT_EQ(records::PendingCount(), 4);

    // The folder is back: the last try writes everything and the program ends unasked.
    ASSERT_TRUE(QFile::remove(folder));
    dialogs->shown.clear();
    // One answer suffices: the last try writes all four records, so only the leave confirmation is
    // asked.
    dialogs->answers = {platform::Answer::Yes};
    f.exit_Click();
    EXPECT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(Form1::programEnded());
    EXPECT_FALSE(f.LogWarning->isVisibleTo(&f));
    EXPECT_EQ(records::readDataFile(folder + "/041210A1.KVS")->records.size(), 2);
    EXPECT_EQ(records::readDataFile(folder + "/041210A2.TER")->records.size(), 2);
    // Clears the ended flag so it does not carry into later tests.
    Form1::resetProgramEnded();
}

// Records still held when the operator leaves anyway are lost: the trail says how many and
// of which file (kept in the spill file while the folder refuses, taken back at the next start).
TEST_F(LoggerTest, RecordsLeftBehindAtExitAreJournalled) {
    const QString folder = prefix.path() + "/dados";
    DataPath = folder;
    Form1& f = loadMainWindow();
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    run(1, KVS);
    run(2, TERMA);
    ticks(2);
    ASSERT_EQ(records::PendingCount(), 4);
    // Yes to leaving and Yes to losing the held records ends the program with the four records
    // unwritten.
    dialogs->answers = {platform::Answer::Yes, platform::Answer::Yes};
    f.exit_Click();
    ASSERT_TRUE(Form1::programEnded());

    // With the blocker gone and the journal and logger reset, the next loadMainWindow starts
    // afresh in a folder that takes writes.
    ASSERT_TRUE(QFile::remove(folder));
    Form1::unload();
    Form1::resetProgramEnded();
    audit::ResetJournal();
    records::ResetLogger();
    loadMainWindow();
    QStringList discarded;
    // Collects the "registros descartados ao sair" entries of the month's trail in the data
    // folder, as subject and details.
    for (const QByteArray& l : bytes(folder + "/auditoria-2004-12.log").split('\n'))
        if (const auto p = audit::Parse(l); p && p->entry.event == "registros descartados ao sair")
            discarded << p->entry.subject + " | " + p->entry.details.toString();
    // One entry per file: the controller, the model, the file name and its 2 lost records.
    EXPECT_EQ(
        discarded,
        QStringList({"controlador 1 KVS | arquivo 041210A1.KVS, registros não gravados: 2",
                     "controlador 2 TERMA | arquivo 041210A2.TER, registros não gravados: 2"}));
    Form1::unload();
    Form1::resetProgramEnded();
}

TEST_F(LoggerTest, OneHeldRecordAndYesLeaves) {
    const QString folder = prefix.path() + "/dados";
    DataPath = folder;
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // One slot and one tick hold a single record, so the question must use the singular wording.
    run(3, GZO2);
    ticks(1);
    dialogs->answers = {platform::Answer::Yes};
    // Called directly, ConfirmPendingRecords returns true when the operator answers Yes to
    // leaving.
    EXPECT_TRUE(ZUNO1::Hooks.ConfirmPendingRecords(ZUNO1::PendingNext::Exit));
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].text.startsWith(
        "1 registro de ciclo ainda não pôde ser gravado:\n\n" + folder +
        "/041210A3.GZO (controlador 3): 1 registro\n"));
}

// A record goes into a data file only with its trail lines in the journal of the same
// folder: whenever that trail refuses them, the file stays as the trail names it and the
// records wait in memory, to go down with their lines once the trail takes them.
TEST_F(LoggerTest, RecordsGoDownOnlyWithTheirTrailLines) {
    const QString folder = prefix.path() + "/dados";
    DataPath = folder;
    Form1& f = loadMainWindow();
    const QString file = folder + "/041231A1.KVS";
    int writes = 0;  // counted down: the data file's write, then its trail's
    // Only the Write at which writes goes from 1 to 0 fails. With writes = 2, the record's write
    // passes and its trail line's fails; from 0 the counter only goes down, so no write fails.
    platform::SetDurableFault([&](platform::DurableStep step) {
        return step == platform::DurableStep::Write && writes-- == 1;
    });
    // A folder stands where January's trail would be made.
    const QString january = folder + "/" + audit::JournalFileName(QDate(2005, 1, 1));
    // Each case sets the time, refuses the trail for ticksRefused ticks, then lets it take lines
    // again and ticks once more.
    struct Case {
        const char* name;
        QDateTime at;
        std::function<void()> refuse, accept;
        int ticksRefused;
    };
    const Case cases[] = {
        {"the trail's write fails once, after the record's",
         {QDate(2004, 12, 31), QTime(23, 50)},
         [&] { writes = 2; },
         [] {},
         1},
        {"no trail for the new month",
         {QDate(2005, 1, 1), QTime(0, 5)},
         [&] { ASSERT_TRUE(QDir().mkpath(january)); },
         [&] { ASSERT_TRUE(QDir().rmdir(january)); },
         3},
    };
    run(1, KVS);
    int value = 0;
    const auto tick = [&] {
        Temp1[1] = Integer(value++);
        ticks(1);
    };
    // The first tick, at 23:49 on December 31, opens 041231A1.KVS with record 0; the later ticks,
    // into January, stay in that file.
    platform::setNow(cases[0].at.addSecs(-60));
    tick();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setNow(c.at);
        const QByteArray before = bytes(file);
        c.refuse();
        // While the trail refuses, the data file keeps its exact bytes, the folder still checks
        // out and the warning shows. So a record written before its trail line failed does not
        // stay in the file.
        for (int n = 0; n < c.ticksRefused; ++n) {
            tick();
            EXPECT_EQ(bytes(file), before);
            EXPECT_EQ(audit::VerifyFolder(folder, {"*.KVS"}).exitCode(), 0);
            EXPECT_TRUE(f.LogWarning->isVisibleTo(&f));
        }
        c.accept();
        // The accepting tick writes the held records and its own, with their trail lines, and
        // hides the warning.
        tick();
        EXPECT_EQ(records::PendingCount(), 0);
        EXPECT_FALSE(f.LogWarning->isVisibleTo(&f));
        EXPECT_EQ(audit::VerifyFolder(folder, {"*.KVS"}).exitCode(), 0);
    }
    const auto data = records::readDataFile(file);
    ASSERT_TRUE(data);
    // Record 0 from the start, 1 and 2 from the first case and 3 to 6 from the second, each once
    // and in order.
    EXPECT_EQ(firstValues(*data), QList<double>({0, 1, 2, 3, 4, 5, 6}));
}

// "&Caminho" under a running cycle: the cycle goes on in its file in the old folder, and
// the trail of each folder vouches for the files in it.
TEST_F(LoggerTest, ACycleRecordedAcrossAFolderChangeChecksInItsOwnFolder) {
    Form1& f = loadMainWindow();
    run(1, KVS);
    // Two records go to C:\ZUNO\041210A1.KVS before the path changes.
    ticks(2);
    dialogs->inputs = {"C:\\DADOS\\"};
    f.atalho_Click();
    ASSERT_EQ(DataPath, "C:\\DADOS\\");
    // These three ticks still go to A1 in the old folder, giving it five records.
    ticks(3);
    stop(1);
    ticks(1);
    // The next cycle opens B1 in C:\DADOS, which lies at prefix/drive_c/DADOS on disk.
    run(1, KVS);
    ticks(2);
    EXPECT_EQ(DataFileName[1], "C:\\DADOS\\041210B1.KVS");
    EXPECT_EQ(records::readDataFile("C:\\ZUNO\\041210A1.KVS")->records.size(), 5);
    EXPECT_EQ(records::readDataFile(DataFileName[1])->records.size(), 2);
    for (const QString& folder : {zuno(), prefix.path() + "/drive_c/DADOS"}) {
        SCOPED_TRACE(folder.toStdString());
        // Each folder's trail must pass every data file in it, including A1, whose records span
        // the change.
        const audit::FolderCheck check = audit::VerifyFolder(folder, records::DataFilePatterns());
        for (const audit::FileCheck& c : check.files)
            EXPECT_EQ(c.verdict, audit::Verdict::Ok) << audit::VerdictLine(c).toStdString();
    }
    EXPECT_EQ(records::ReadCycleTrail("C:\\ZUNO\\041210A1.KVS").verification,
              records::kTrailAgrees);
    // Changing the path this way shows no message.
    EXPECT_TRUE(dialogs->messages().isEmpty());
}
