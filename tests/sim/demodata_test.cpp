// The demo's recorded cycles: written by the program's logger into an empty data folder
// of a new prefix; a folder that holds anything is left as it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "audit/journal.h"
#include "audit/verify.h"
#include "demodata.h"
#include "models.h"
#include "platform/paths.h"
#include "records/datafile.h"
#include "supervisor/zuno1.h"
#include "testsupport.h"

using sim::DemoCycles;

namespace {

const QDateTime kStart(QDate(2004, 12, 10), QTime(7, 0));

// As scripts/run writes it: KVS, PRX-T, GZO1, TERMA, RT-58HW, GZO NEO; data in DADOS.
const QByteArray kDemoConfig =
    "0\r\n1\r\n2\r\n3\r\n4\r\n6\r\n7\r\n65\r\n65\r\n65\r\n65\r\n65\r\n65\r\n"
    "C:\\ZUNO\\DADOS\\\r\n0\r\n49688401\r\n";

QString configPath(const testing_support::TempPrefix& prefix) {
    return prefix.zunoDir() + "/ZUNO.CFG";
}

void writeConfig(const testing_support::TempPrefix& prefix) {
    QDir().mkpath(prefix.zunoDir());
    QFile f(configPath(prefix));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kDemoConfig);
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Every file of a folder with its bytes.
std::map<QString, QByteArray> folderContents(const QString& folder) {
    std::map<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        out[name] = contents(folder + "/" + name);
    return out;
}

}  // namespace

TEST(DemoData, OneFinishedCycleOfEveryModelWithItsPlateau) {
    testing_support::TempPrefix prefix;
    writeConfig(prefix);
    const DemoCycles written = sim::WriteDemoCycles(kStart);
    ASSERT_EQ(written.outcome, DemoCycles::Written) << written.why.toStdString();

    struct Case {
        const char* name;
        int model;
        int headerCode;
        int plateau;   // T1 at the working temperature, in the file's unit
        int atLeast;   // records there
        int interval;  // minute ticks between records
    };
    const Case cases[] = {
        {"041210A1.KVS", 1, 1, 134, 18, 1}, {"041210A2.PRX", 2, 2, 134, 18, 1},
        {"041210A3.GZO", 3, 3, 55, 170, 1}, {"041210A4.TER", 4, 4, 1800, 45, 1},
        {"041210A5.HW", 6, 6, 850, 2, 10},  {"041210A6.GZO", 7, 3, 55, 170, 1},
    };
    QStringList names;
    for (const Case& k : cases) names << QStringLiteral("C:\\ZUNO\\DADOS\\") + k.name;
    EXPECT_EQ(written.files, names);

    for (int i = 0; i < 6; ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        const auto file = records::readDataFile(names[i]);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->slot, i + 1);
        EXPECT_EQ(file->headerCode, k.headerCode);
        EXPECT_EQ(file->date, kStart.addSecs(600 * i + 20).toString("dd/MM/yyyy HH:mm:ss"));
        EXPECT_EQ(file->unreadable, 0);
        EXPECT_EQ(file->cutValues, 0);
        const double minutes = sim::modelByCode(k.model)->cycles.front().minutes();
        EXPECT_NEAR(double(file->records.size()), minutes / k.interval, 1);
        int held = 0;
        for (const records::DataRecord& r : file->records)
            held += std::abs(*r.values[0] - k.plateau) <= k.plateau / 100.0;
        EXPECT_GE(held, k.atLeast);
    }
    EXPECT_EQ(records::readDataFile(names[4])->lotLine, "L0001      ");

    // The folder's audit trail vouches for every file and tells each cycle's end.
    const QString folder = prefix.zunoDir() + "/DADOS";
    const audit::FolderCheck check =
        audit::VerifyFolder(folder, {"*.KVS", "*.PRX", "*.GZO", "*.TER", "*.HW"});
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_EQ(check.files.size(), 7);  // the month's journal and the six files
    for (const audit::FileCheck& f : check.files)
        EXPECT_EQ(f.verdict, audit::Verdict::Ok) << audit::VerdictLine(f).toStdString();
    const QByteArray trail = contents(folder + "/auditoria-2004-12.log");
    for (const Case& k : cases)
        EXPECT_TRUE(trail.contains(QByteArray("concluído, arquivo ") + k.name)) << k.name;
    // Ended as a program's session ends: the first start finds a clean stop.
    EXPECT_TRUE(trail.startsWith("#1 | 2004-12-10T07:00:00"));
    EXPECT_TRUE(
        trail.split('\n').value(trail.count('\n') - 1).contains(" | programa encerrado |  | "));

    // The letters moved on as the logger keeps them; a second run changes nothing.
    QByteArray advanced = kDemoConfig;
    advanced.replace("65\r\n", "66\r\n");
    EXPECT_EQ(contents(configPath(prefix)), advanced);
    const auto before = folderContents(folder);
    const DemoCycles again = sim::WriteDemoCycles(kStart.addDays(1));
    EXPECT_EQ(again.outcome, DemoCycles::LeftAlone);
    EXPECT_TRUE(again.files.isEmpty());
    EXPECT_EQ(folderContents(folder), before);
    EXPECT_EQ(contents(configPath(prefix)), advanced);
}

TEST(DemoData, AFolderHoldingAnythingIsLeftAlone) {
    for (const char* name : {"notes.txt", ".hidden", "sub/041210A1.KVS"}) {
        SCOPED_TRACE(name);
        testing_support::TempPrefix prefix;
        writeConfig(prefix);
        const QString path = prefix.zunoDir() + "/DADOS/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
        const DemoCycles r = sim::WriteDemoCycles(kStart);
        EXPECT_EQ(r.outcome, DemoCycles::LeftAlone);
        EXPECT_EQ(QDir(prefix.zunoDir() + "/DADOS")
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .size(),
                  1);
        EXPECT_EQ(contents(configPath(prefix)), kDemoConfig);
    }
}

TEST(DemoData, WithoutAConfigurationNothingIsWritten) {
    testing_support::TempPrefix prefix;
    const DemoCycles r = sim::WriteDemoCycles(kStart);
    EXPECT_EQ(r.outcome, DemoCycles::Failed);
    EXPECT_FALSE(QDir(prefix.zunoDir() + "/DADOS").exists());
}
