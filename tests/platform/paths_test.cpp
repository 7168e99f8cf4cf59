#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "platform/paths.h"
#include "testsupport.h"

TEST(Paths, PrefixIsPreparedAndDrivePathsResolveWithoutCase) {
    testing_support::TempPrefix prefix;
    EXPECT_TRUE(QFileInfo(prefix.zunoDir()).isDir());
    EXPECT_EQ(QFileInfo(platform::comDevice(1)).symLinkTarget(), "/dev/ttyS0");
    EXPECT_EQ(QFileInfo(platform::comDevice(2)).symLinkTarget(), "/dev/ttyS1");
    EXPECT_EQ(platform::resolvePath("C:\\ZUNO\\ZUNO.CFG"), prefix.zunoDir() + "/ZUNO.CFG");
    // An existing folder is found whatever the case it is typed in.
    QDir().mkpath(prefix.path() + "/drive_c/Dados/Ciclos");
    EXPECT_EQ(platform::resolvePath("c:\\DADOS\\ciclos\\"),
              prefix.path() + "/drive_c/Dados/Ciclos");
    EXPECT_EQ(platform::resolvePath("/srv/zuno/"), "/srv/zuno/");
}

// Another drive letter is the folder its link dosdevices/x: leads to; without the link,
// a path on it can be neither made nor found, and nothing goes to the working folder.
TEST(Paths, OtherDrivesFollowTheirLinkOrLeadNowhere) {
    testing_support::TempPrefix prefix;
    const QString disk = prefix.path() + "/disco-d";
    QDir().mkpath(disk + "/Dados");
    EXPECT_EQ(platform::driveLink('D'), prefix.path() + "/dosdevices/d:");
    ASSERT_TRUE(QFile::link(disk, platform::driveLink('D')));
    EXPECT_TRUE(platform::driveAvailable('D'));
    EXPECT_TRUE(platform::driveAvailable('C'));
    EXPECT_EQ(platform::driveOf("d:\\x"), QChar('D'));
    EXPECT_TRUE(platform::driveOf("/srv/d:").isNull());
    EXPECT_TRUE(platform::driveOf("1:\\x").isNull());
    EXPECT_EQ(platform::resolvePath("D:\\DADOS\\041210A1.KVS"),
              platform::driveLink('D') + "/Dados/041210A1.KVS");
    EXPECT_EQ(platform::resolvePath("d:"), platform::driveLink('D'));

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(prefix.path()));
    const auto entries = [&] {
        return QDir(prefix.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    EXPECT_FALSE(platform::driveAvailable('E'));
    const QString nowhere = platform::resolvePath("E:\\DADOS\\041210A1.KVS");
    EXPECT_FALSE(QDir().mkpath(QFileInfo(nowhere).absolutePath()));
    QFile file(nowhere);
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    QDir::setCurrent(previous);
    EXPECT_EQ(entries(), before);

    // A link that leads nowhere (a disk not mounted) is no drive to choose.
    ASSERT_TRUE(QFile::link(prefix.path() + "/nada", platform::driveLink('F')));
    EXPECT_FALSE(platform::driveAvailable('F'));
}
