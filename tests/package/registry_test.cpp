// Where a host finds the LED library: the registry is mended at start from the library
// the installation carries, and a registry left pointing at nothing is told, not
// silently used.
#include <gtest/gtest.h>

#include <QCoreApplication>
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
    // An installed layout: the program in bin, the versioned file and its soname link in
    // the program's own library folder, and a stray copy in the public one.
    const QString usr = prefix_.path() + "/usr";
    const QString lib = usr + "/lib/" ZUNO_TRIPLET "/zuno";
    ASSERT_TRUE(QDir().mkpath(lib));
    ASSERT_TRUE(QDir().mkpath(usr + "/bin"));
    const QString built = QFileInfo(builtLibrary()).canonicalFilePath();
    ASSERT_TRUE(QFile::copy(built, lib + "/libvantaled.so.1.0.0"));
    ASSERT_TRUE(QFile::link("libvantaled.so.1.0.0", lib + "/libvantaled.so.1"));
    ASSERT_TRUE(QFile::copy(built, usr + "/lib/libvantaled.so.1"));
    EXPECT_EQ(platform::componentProblem(kProgId).toStdString(),
              "VantaLEDCtl.VantaLed: Class not registered");

    ASSERT_TRUE(platform::registerComponentsIn(platform::componentFolders(usr + "/bin")));
    const auto reg = platform::lookupClass(kProgId);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->library.toStdString(), (lib + "/libvantaled.so.1").toStdString());
    EXPECT_TRUE(creates());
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
