// Where a host finds the LED library: the registry is mended at start from the library
// the installation carries, a registry left pointing at nothing is told, not silently
// used, and a registry already naming the installed library keeps it out of the start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/component.h"
#include "platform/paths.h"

namespace {

const QString kProgId = QStringLiteral("VantaLEDCtl.VantaLed");
const QString kClassId = QStringLiteral("{5E0C1A47-8D3B-4F2A-9B61-7C24D0E3A915}");

class LedRegistry : public ::testing::Test {
  protected:
    LedRegistry() : previous_(qgetenv("ZUNO_PREFIX")) {
        qputenv("ZUNO_PREFIX", prefix_.path().toLocal8Bit());
    }
    ~LedRegistry() override { qputenv("ZUNO_PREFIX", previous_); }

    // The library of the build tree, through its soname link.
    static QString builtLibrary() {
        return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib/libvantaled.so.1");
    }
    // An entry as a moved or removed installation leaves it.
    void registerGone() {
        gone_ = prefix_.path() + "/old-install/lib/libvantaled.so.1";
        ASSERT_TRUE(platform::registerClass({kProgId, kClassId, gone_}));
    }
    bool creates() {
        QWidget window;
        return platform::CreateObject(kProgId, &window) != nullptr;
    }
    // An installed layout: the program's folder, and the versioned file with its soname
    // link in the program's own library folder. Returns the soname link.
    QString installedLibrary() const {
        return prefix_.path() + "/usr/lib/" ZUNO_TRIPLET "/zuno/libvantaled.so.1";
    }
    QString installedBin() const { return prefix_.path() + "/usr/bin"; }
    void install() {
        const QString lib = QFileInfo(installedLibrary()).path();
        ASSERT_TRUE(QDir().mkpath(lib));
        ASSERT_TRUE(QDir().mkpath(installedBin()));
        ASSERT_TRUE(QFile::copy(QFileInfo(builtLibrary()).canonicalFilePath(),
                                lib + "/libvantaled.so.1.0.0"));
        ASSERT_TRUE(QFile::link("libvantaled.so.1.0.0", installedLibrary()));
    }
    static void setRegistryTime(const QDateTime& time) {
        QFile reg(platform::registryFile());
        ASSERT_TRUE(reg.open(QIODevice::ReadWrite));
        ASSERT_TRUE(reg.setFileTime(time, QFileDevice::FileModificationTime));
    }
    static bool loaded(const QString& library) {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) &&
               maps.readAll().contains(QFileInfo(library).canonicalFilePath().toLocal8Bit());
    }

    QTemporaryDir prefix_;
    QByteArray previous_;
    QString gone_;
};

TEST_F(LedRegistry, StartRepairsAnEntryWhoseLibraryIsGone) {
    registerGone();
    EXPECT_EQ(platform::componentProblem(kProgId).toStdString(),
              (kProgId + ": Component library cannot be loaded: " + gone_).toStdString());
    EXPECT_FALSE(creates());

    platform::preparePrefix();  // what the program does at start
    const auto reg = platform::lookupClass(kProgId);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->library.toStdString(), builtLibrary().toStdString());
    EXPECT_TRUE(platform::componentProblem(kProgId).isEmpty());
    EXPECT_TRUE(creates());
}

TEST_F(LedRegistry, EmptyPrefixRegistersTheCopyInThePrivateFolderOfAnInstallation) {
    install();
    // A stray copy in the public library folder is not the installation's.
    ASSERT_TRUE(QFile::copy(builtLibrary(), prefix_.path() + "/usr/lib/libvantaled.so.1"));
    EXPECT_EQ(platform::componentProblem(kProgId).toStdString(),
              "VantaLEDCtl.VantaLed: Class not registered");

    ASSERT_TRUE(platform::registerComponentsIn(platform::componentFolders(installedBin())));
    const auto reg = platform::lookupClass(kProgId);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->library.toStdString(), installedLibrary().toStdString());
    EXPECT_TRUE(creates());
}

TEST_F(LedRegistry, AnUnchangedRegistrationIsReadAndTheLibraryLoadedOnlyWhenUsed) {
    install();
    // As an earlier start left it, after the installation.
    ASSERT_TRUE(platform::registerClass({kProgId, kClassId, installedLibrary()}));
    setRegistryTime(QDateTime::currentDateTime().addSecs(2));

    ASSERT_TRUE(platform::registerComponentsIn(platform::componentFolders(installedBin())));
    EXPECT_FALSE(loaded(installedLibrary()));
    EXPECT_TRUE(platform::componentProblem(kProgId).isEmpty());
    EXPECT_TRUE(creates());
    EXPECT_TRUE(loaded(installedLibrary()));
}

TEST_F(LedRegistry, ALibraryInstalledSinceTheRegistryWasWrittenIsRegisteredAgain) {
    // The entry an earlier version left under the same path, before the upgrade; whether
    // or not the new version changes it, the registry is current afterwards.
    for (const QString& classId :
         {QStringLiteral("{00000000-0000-0000-0000-000000000001}"), kClassId}) {
        SCOPED_TRACE(classId.toStdString());
        QDir(prefix_.path()).removeRecursively();
        ASSERT_TRUE(platform::registerClass({kProgId, classId, installedLibrary()}));
        setRegistryTime(QDateTime::currentDateTime().addSecs(-60));
        install();

        ASSERT_TRUE(platform::registerComponentsIn(platform::componentFolders(installedBin())));
        ASSERT_TRUE(platform::lookupClass(kProgId));
        EXPECT_EQ(platform::lookupClass(kProgId)->classId.toStdString(), kClassId.toStdString());
        EXPECT_GE(QFileInfo(platform::registryFile()).lastModified(),
                  QFileInfo(installedLibrary()).metadataChangeTime());
        EXPECT_TRUE(creates());
    }
}

TEST_F(LedRegistry, NoLibraryToRepairFromLeavesTheEntryAndTellsWhy) {
    registerGone();
    QTemporaryDir empty;
    EXPECT_FALSE(platform::registerComponentsIn({empty.path()}));
    ASSERT_TRUE(platform::lookupClass(kProgId));
    EXPECT_EQ(platform::lookupClass(kProgId)->library.toStdString(), gone_.toStdString());
    EXPECT_TRUE(platform::componentProblem(kProgId).endsWith(gone_));
    EXPECT_FALSE(creates());
}

}  // namespace
