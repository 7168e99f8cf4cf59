#include <QDir>

#include "fixture.h"

using namespace ZUNO1;

class ConfigTest : public SupervisorTest {};

TEST_F(ConfigTest, FilesReadOrFallBack) {
    struct Case {
        const char* name;
        QByteArray text;
        bool readable;
        int scale;  // TransducerScale afterwards
    };
    const QByteArray full = configText({1, 2, 3, 4, 5, 6}, "D:\\DADOS\\");
    QByteArray fifteen = full.left(full.lastIndexOf("49688401"));
    fifteen.replace("\r\n0\r\n", "\r\n1\r\n");  // scale 1 on line 15
    const Case cases[] = {
        {"sixteen values", full, true, 0},
        {"extra lines", full + "99\r\nlixo\r\n", true, 0},
        {"fifteen values", fifteen, false, 1},
        {"text for a number", QByteArray(full).replace("0\r\n1\r\n", "x\r\n1\r\n"), false, 0},
        {"model out of 16 bits", QByteArray(full).replace("\r\n1\r\n", "\r\n70000\r\n"), false, 0},
        {"commas between values", "1,7,0,0,0,0,0,66,65,65,65,65,65,C:\\Z\\,0,1\r\n", true, 0},
    };
    for (const Case& c : cases) {
        resetSlotTable();
        writeConfig(c.text);
        EXPECT_EQ(ReadConfig(), c.readable) << c.name;
        EXPECT_EQ(TransducerScale, c.scale) << c.name;
    }
    resetSlotTable();
    writeConfig(full);
    ASSERT_TRUE(ReadConfig());
    EXPECT_EQ(InstalledModel, (PerSlot<Integer>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(DataPath, "D:\\DADOS\\");
    EXPECT_EQ(AccessPassword, 7049);
}

TEST_F(ConfigTest, WrittenFileReadsBackWhole) {
    struct Case {
        double password;
        double readBack;
        const char* path;
    };
    const Case cases[] = {
        {7, 7, "C:\\ZUNO\\"},
        {42, 42, "C:\\ZUNO\\"},
        {123, 123, "D:\\a,b\\"},  // comma kept through quotes
        {9999, 9999, " C:\\espaço \\"},
        {-12.5, 12, "C:\\ZUNO\\"},
        {3.75, 3, "C:\\ZUNO\\"},
        {5, 5, "C:\\di\"as\\"},  // a quote inside is no quoted text
        {5, 5, ""},              // an empty line would be passed over
    };
    for (const Case& c : cases) {
        ApplyDefaults();
        PortChoice = 1;
        InstalledModel = {0, 7, 0, 4, 0, 0, 6};
        FileLetter = {0, 65, 66, 90, 65, 65, 65};
        TransducerScale = 1;
        DataPath = QString::fromUtf8(c.path);
        AccessPassword = c.password;
        ASSERT_TRUE(GravaConfig());
        const QByteArray text = readConfig();
        EXPECT_EQ(text.count("\r\n"), 16);
        resetSlotTable();
        ASSERT_TRUE(ReadConfig()) << text.constData();
        EXPECT_EQ(AccessPassword, c.readBack);
        EXPECT_EQ(DataPath, QString::fromUtf8(c.path));
        EXPECT_EQ(PortChoice, 1);
        EXPECT_EQ(InstalledModel, (PerSlot<Integer>{0, 7, 0, 4, 0, 0, 6}));
        EXPECT_EQ(FileLetter, (PerSlot<Integer>{0, 65, 66, 90, 65, 65, 65}));
        EXPECT_EQ(TransducerScale, 1);
    }
    // A plain path stays unquoted, as older readers expect.
    DataPath = "C:\\ZUNO\\";
    GravaConfig();
    EXPECT_TRUE(readConfig().contains("\r\nC:\\ZUNO\\\r\n"));
}

TEST_F(ConfigTest, MissingFolderIsCreatedAndFailureKeepsTheOldFile) {
    QDir(prefix.zunoDir()).removeRecursively();
    ApplyDefaults();
    ASSERT_TRUE(GravaConfig());
    EXPECT_EQ(readConfig().count("\r\n"), 16);
    EXPECT_TRUE(dialogs->messages().isEmpty());

    // A write that fails half-way (file size limit, as on a full disk) keeps the old file.
    const QByteArray before = readConfig();
    InstalledModel = {0, 1, 2, 3, 4, 5, 6};
    {
        testing_support::FileSizeLimit limit(8);
        EXPECT_FALSE(GravaConfig());
    }
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].text.contains("não foram salvas"));
    // The cause is the failing call's: the size limit, not an unknown error.
    EXPECT_TRUE(dialogs->messages()[0].text.contains("(" + qt_error_string(EFBIG) + ")"))
        << dialogs->messages()[0].text.toStdString();
    EXPECT_EQ(readConfig(), before);
    EXPECT_EQ(QDir(prefix.zunoDir()).entryList(QDir::Files), QStringList{"ZUNO.CFG"});

    // A file where the folder should be: nothing can be written there.
    QDir(prefix.zunoDir()).removeRecursively();
    QFile blocker(prefix.zunoDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(GravaConfig());
    ASSERT_EQ(dialogs->messages().size(), 2);
    EXPECT_TRUE(dialogs->messages()[1].text.contains("(" + qt_error_string(ENOTDIR) + ")"))
        << dialogs->messages()[1].text.toStdString();
    QFile::remove(prefix.zunoDir());
    QDir().mkpath(prefix.zunoDir());
}

// Files found by fuzzing the reader: each is read, written back and read again to the
// same fields.
TEST_F(ConfigTest, FoundFilesReadBackTheSame) {
    struct Case {
        const char* file;
        QByteArray path;
    };
    const Case cases[] = {
        {"open-quote.cfg", "7"},            // the open quote ends with its line
        {"formfeed-before-quote.cfg", ""},  // a quote after a form feed still opens
        {"quote-inside-path.cfg", QByteArray("\x01\0\0\0\0\0\0\0 \"\xb9\xb9UNO\\\"", 17)},
    };
    for (const Case& c : cases) {
        QFile f(QStringLiteral(ZUNO_FIXTURES "/") + c.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        resetSlotTable();
        writeConfig(f.readAll());
        ASSERT_TRUE(ReadConfig()) << c.file;
        EXPECT_EQ(DataPath, QString::fromLatin1(c.path)) << c.file;
        const auto models = InstalledModel;
        const auto letters = FileLetter;
        const Integer port = PortChoice, scale = TransducerScale;
        const double password = AccessPassword;
        ASSERT_TRUE(GravaConfig());
        resetSlotTable();
        ASSERT_TRUE(ReadConfig()) << c.file;
        EXPECT_EQ(DataPath, QString::fromLatin1(c.path)) << c.file;
        EXPECT_EQ(InstalledModel, models) << c.file;
        EXPECT_EQ(FileLetter, letters) << c.file;
        EXPECT_EQ(PortChoice, port) << c.file;
        EXPECT_EQ(TransducerScale, scale) << c.file;
        EXPECT_EQ(AccessPassword, password) << c.file;
    }
}
