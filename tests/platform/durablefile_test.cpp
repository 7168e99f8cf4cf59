// Whole records or nothing: a file is never replaced, a half record is cut off, a file
// or folder that is gone is told apart from one that refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/durablefile.h"

using platform::AppendDurable;
using platform::DurableFile;
using platform::DurableResult;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Writes the bytes with plain QFile, not AppendDurable, to stand for a file some other program
// left; a failed ASSERT_TRUE here returns only from put, not from the test.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class DurableFileTest : public ::testing::Test {
  protected:
    // The fault hook is set by a free function rather than on a DurableFile, so it outlives a
    // test; clearing it here keeps a fault from one test from failing writes in the next.
    void TearDown() override { platform::SetDurableFault({}); }
    QTemporaryDir dir;
};

}  // namespace

// Neither a nor b exists beforehand, so the first append must make both folders before the file;
// size 10 is 4 bytes of "um\r\n" plus 6 of "dois\r\n".
TEST_F(DurableFileTest, CreatesWithItsFoldersAndAppends) {
    DurableFile f{dir.path() + "/a/b/x.dat"};
    EXPECT_EQ(AppendDurable(f, "um\r\n"), DurableResult::Written);
    EXPECT_EQ(AppendDurable(f, "dois\r\n"), DurableResult::Written);
    EXPECT_TRUE(f.created);
    EXPECT_EQ(f.size, 10);
    EXPECT_EQ(contents(f.path), "um\r\ndois\r\n");
}

TEST_F(DurableFileTest, NeverReplacesAFileOfTheSameName) {
    put(dir.path() + "/x.dat", "antigo");
    DurableFile f{dir.path() + "/x.dat"};
    // An existing file of the same name gives NameTaken, leaves created false and keeps its old
    // bytes.
    EXPECT_EQ(AppendDurable(f, "novo"), DurableResult::NameTaken);
    EXPECT_FALSE(f.created);
    EXPECT_EQ(contents(f.path), "antigo");
}

TEST_F(DurableFileTest, AHalfRecordIsCutOffBeforeTheNext) {
    DurableFile f{dir.path() + "/x.dat"};
    ASSERT_EQ(AppendDurable(f, "um\r\n"), DurableResult::Written);
    // The disk fills half-way through a record and the cut back fails too.
    platform::SetDurableFault([](platform::DurableStep s) {
        // Returning true makes that step fail: the Write stops after three of the six bytes and
        // the Cut back to the last whole record fails as well.
        return s == platform::DurableStep::Write || s == platform::DurableStep::Cut;
    });
    EXPECT_EQ(AppendDurable(f, "dois\r\n"), DurableResult::Failed);
    EXPECT_EQ(contents(f.path), "um\r\ndoi");
    // size keeps the 4 bytes of the last whole record, not the 7 now on disk; the next append cuts
    // the stray "doi" off before writing, giving 10 bytes.
    EXPECT_EQ(f.size, 4);
    platform::SetDurableFault({});
    EXPECT_EQ(AppendDurable(f, "dois\r\n"), DurableResult::Written);
    EXPECT_EQ(contents(f.path), "um\r\ndois\r\n");
}

TEST_F(DurableFileTest, GoneIsToldFromRefused) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> act;
        DurableResult result;
    };
    const Case cases[] = {
        {"file deleted", [](const QString& d) { QFile::remove(d + "/x.dat"); },
         DurableResult::Vanished},
        {"folder deleted", [](const QString& d) { QDir(d).removeRecursively(); },
         DurableResult::Vanished},
        {"a file in the folder's place",
         [](const QString& d) {
             QDir(d).removeRecursively();
             put(d, "");
         },
         DurableResult::Failed},
    };
    // Each case gets its own folder (d1, d2, d3), so one case's deletion cannot touch the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.path() + QString("/d%1").arg(++n);
        DurableFile f{folder + "/x.dat"};
        ASSERT_EQ(AppendDurable(f, "um\r\n"), DurableResult::Written);
        c.act(folder);
        EXPECT_EQ(AppendDurable(f, "dois\r\n"), c.result);
        // Whatever the outcome, size keeps the first record's 4 bytes.
        EXPECT_EQ(f.size, 4);  // what the lost file held
        // created is cleared only on Vanished; a folder replaced by a file gives Failed and
        // created stays true.
        EXPECT_EQ(f.created, c.result != DurableResult::Vanished);
    }
}
