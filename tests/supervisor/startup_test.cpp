#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QSysInfo>

#include "fixture.h"
#include "platform/clock.h"

using namespace ZUNO1;
using platform::Answer;

namespace {
const char* kPortQuestion = "Autoclaves ligadas na porta serial COM1 ?";
const char* kCom1Failed = "Porta serial COM1 não disponivel ! Selecionar outra ?";
const char* kCom2Failed = "Porta serial COM2 não disponivel ! Selecionar outra ?";
}  // namespace

class StartupTest : public SupervisorTest {};

TEST_F(StartupTest, FirstRunAsksThePortOnceAndWritesTheChoiceBeforeOpening) {
    breakPorts();
    dialogs->answers = {Answer::No, Answer::No};  // COM2, then give up
    Form1::get();
    EXPECT_EQ(messageTexts(),
              QStringList({QString::fromUtf8(kPortQuestion), QString::fromUtf8(kCom2Failed)}));
    EXPECT_EQ(dialogs->messages()[0].title, QString::fromUtf8("Seleção da porta serial"));
    EXPECT_EQ(dialogs->messages()[0].icon, platform::Icon::Question);
    EXPECT_EQ(dialogs->messages()[1].title, "Programa Gerenciador de Autoclaves");
    EXPECT_TRUE(Form1::programEnded());
    const QList<QByteArray> lines = readConfig().split('\n');
    EXPECT_EQ(lines.size(), 17);  // sixteen lines and the empty rest
    EXPECT_EQ(lines[0], "1\r");
    EXPECT_EQ(lines[13], "C:\\ZUNO\\\r");
    EXPECT_EQ(lines[15], "49688401\r");
}

TEST_F(StartupTest, UnusablePortsAlternateFailureAndQuestionUntilNo) {
    breakPorts();
    writeConfig(configText({1, 0, 0, 0, 0, 0}));
    dialogs->answers = {Answer::Yes, Answer::No, Answer::Yes, Answer::Yes, Answer::No};
    Form1::get();
    const QString q = QString::fromUtf8(kPortQuestion);
    EXPECT_EQ(messageTexts(),
              QStringList({QString::fromUtf8(kCom1Failed), q, QString::fromUtf8(kCom2Failed), q,
                           QString::fromUtf8(kCom1Failed)}));
    EXPECT_TRUE(Form1::programEnded());
}

TEST_F(StartupTest, GoodPortOpensAndSlotGroupsFollowTheModels) {
    testing_support::PtyLink line(platform::comDevice(1));
    ASSERT_TRUE(line.ok());
    writeConfig(configText({0, 1, 2, 6, 7, 9}));
    Form1& f = Form1::get();
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_TRUE(f.Comm1.PortOpen());
    EXPECT_FALSE(Form1::programEnded());
    const char* expected[] = {"Não Instalado", "KVS", "PRXT", "RT-58HW", "GZO-NEO", ""};
    for (int slot = 1; slot <= 6; ++slot) {
        EXPECT_EQ(f.nameLabel(slot)->text(), QString::fromUtf8(expected[slot - 1])) << slot;
        const bool enabled = slot >= 2;  // model 9 leaves the designed state
        EXPECT_EQ(f.estadoButton(slot)->isEnabled(), enabled) << slot;
        EXPECT_EQ(f.presetsButton(slot)->isEnabled(), enabled) << slot;
        EXPECT_EQ(CycleStatus[slot], 99);
    }
    // Model 9 is out of range: the group keeps what it showed.
    InstalledModel[6] = 3;
    MontaControladores();
    EXPECT_EQ(f.nameLabel(6)->text(), "GZO1");
    InstalledModel[6] = 9;
    MontaControladores();
    EXPECT_EQ(f.nameLabel(6)->text(), "GZO1");
    EXPECT_TRUE(f.estadoButton(6)->isEnabled());
    // Read alone, a row's buttons and status name their controller.
    for (QWidget* w :
         {static_cast<QWidget*>(f.presetsButton(6)), static_cast<QWidget*>(f.estadoButton(6)),
          static_cast<QWidget*>(f.Label5[5])})
        EXPECT_EQ(w->accessibleDescription(), "Controlador 6 (GZO1)");

    f.show();
    testing_support::savePng(&f, "Form1");
}

TEST_F(StartupTest, CaminhoWritesOnlyANonEmptyAnswer) {
    testing_support::PtyLink line(platform::comDevice(1));
    linkDrive('d');
    writeConfig(configText({1, 0, 0, 0, 0, 0}));
    Form1& f = Form1::get();
    const QByteArray before = readConfig();

    f.atalho_Click();  // cancelled
    dialogs->inputs = {QString()};
    f.atalho_Click();  // empty
    EXPECT_EQ(readConfig(), before);
    EXPECT_EQ(DataPath, "C:\\ZUNO\\");
    EXPECT_EQ(dialogs->shown[0].title, "Caminho");
    EXPECT_EQ(dialogs->shown[0].defaultText, "C:\\ZUNO\\");

    dialogs->inputs = {"D:\\dados"};
    f.atalho_Click();
    EXPECT_EQ(DataPath, "D:\\dados");
    EXPECT_TRUE(readConfig().contains("\r\nD:\\dados\r\n"));

    // A quote would end the stored text early and lose the whole file at the next start.
    const QByteArray stored = readConfig();
    dialogs->inputs = {"D:\\a\"b\\"};
    f.atalho_Click();
    EXPECT_EQ(DataPath, "D:\\dados");
    EXPECT_EQ(readConfig(), stored);
    EXPECT_TRUE(messageTexts().last().contains("aspas"));
    // So would a character the 8-bit file cannot hold: it comes back as "?".
    dialogs->inputs = {"/media/Łódź/dados"};
    f.atalho_Click();
    EXPECT_EQ(DataPath, "D:\\dados");
    EXPECT_EQ(readConfig(), stored);
    EXPECT_TRUE(messageTexts().last().contains("Ł"));
    dialogs->inputs = {"D:\\relatórios"};  // Latin-1 is kept
    f.atalho_Click();
    EXPECT_EQ(DataPath, "D:\\relatórios");
    resetSlotTable();
    EXPECT_TRUE(ReadConfig());
    EXPECT_EQ(DataPath, "D:\\relatórios");
    dialogs->inputs = {"D:\\dados"};
    f.atalho_Click();
    resetSlotTable();
    EXPECT_TRUE(ReadConfig());
    EXPECT_EQ(DataPath, "D:\\dados");
}

// What would break the configuration file or send the records elsewhere is refused with a
// message; the path and the file stay as they were.
TEST_F(StartupTest, CaminhoRefusesControlCharactersRelativePathsAndMissingDrives) {
    testing_support::PtyLink line(platform::comDevice(1));
    writeConfig(configText({1, 0, 0, 0, 0, 0}));
    Form1& f = Form1::get();
    const QByteArray before = readConfig();
    // Drive E: is linked to a folder that is gone (a disk not mounted).
    ASSERT_TRUE(QFile::link(prefix.path() + "/nao-montado", platform::driveLink('E')));
    const QString control = QString::fromUtf8(
        "O caminho não pode conter quebras de linha, tabulações ou outros caracteres de "
        "controle.");
    const QString relative = QString::fromUtf8(
        "O caminho deve começar pela unidade (por exemplo C:\\DADOS\\) ou por / .");
    struct Case {
        QString typed;
        QString refusal;
    };
    const Case cases[] = {
        {"C:\\DADOS\\\n", control},  // pasted with the line's end
        {"C:\\DA\r\nDOS", control},
        {"\tC:\\DADOS", control},
        {QString("C:\\DA") + QChar(0x01) + "DOS", control},
        {QString::fromLatin1("C:\\DA\x7f"), control},
        {QString(QChar(0x85)) + "C:\\DADOS", control},  // Latin-1's own line end
        {"dados", relative},
        {"\\DADOS", relative},
        {"D:\\DADOS\\", "A unidade D:"},  // no link
        {"e:\\dados", "A unidade E:"},    // a link to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialogs->shown.clear();
        dialogs->inputs = {c.typed};
        f.atalho_Click();
        EXPECT_EQ(DataPath, "C:\\ZUNO\\");
        EXPECT_EQ(readConfig(), before);
        ASSERT_EQ(dialogs->messages().size(), 1);
        const auto shown = dialogs->messages()[0];
        EXPECT_TRUE(shown.text.startsWith(c.refusal)) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.endsWith("O caminho anterior foi mantido:\nC:\\ZUNO\\"));
        EXPECT_EQ(shown.title, "Caminho");
        EXPECT_EQ(shown.icon, platform::Icon::Warning);
    }
    // The drive message names the link to make.
    EXPECT_TRUE(dialogs->messages()[0].text.contains(platform::driveLink('E')));
}

// A folder is taken only once a file could be made, written and synced in it; otherwise
// the operator is told why, and the folder of the records and of the trail stays.
TEST_F(StartupTest, CaminhoRefusesAFolderThatCannotTakeFiles) {
    testing_support::PtyLink line(platform::comDevice(1));
    writeConfig(configText({1, 0, 0, 0, 0, 0}));
    Form1& f = Form1::get();
    const QByteArray before = readConfig();
    struct Case {
        QString typed;
        int error;
    };
    const Case cases[] = {
        {"C:\\" + QString(9997, QLatin1Char('A')), ENAMETOOLONG},
        {"C:\\ZUNO\\ZUNO.CFG\\DADOS\\", ENOTDIR},  // through a file
        {prefix.path() + "/drive_c/ZUNO/ZUNO.CFG", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.left(40).toStdString());
        dialogs->shown.clear();
        dialogs->inputs = {c.typed};
        f.atalho_Click();
        EXPECT_EQ(DataPath, "C:\\ZUNO\\");
        EXPECT_EQ(audit::JournalFolder(), "C:\\ZUNO\\");
        EXPECT_EQ(readConfig(), before);
        ASSERT_EQ(dialogs->messages().size(), 1);
        const auto shown = dialogs->messages()[0];
        EXPECT_TRUE(shown.text.startsWith("A pasta ")) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(qt_error_string(c.error))) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.endsWith("O caminho anterior foi mantido:\nC:\\ZUNO\\"));
        EXPECT_LT(shown.text.size(), 300);  // a long path is shortened
        EXPECT_EQ(shown.icon, platform::Icon::Warning);
        EXPECT_EQ(shown.title, "Caminho");
    }
    // A folder that takes files is made, and nothing of the trial is left in it.
    dialogs->inputs = {"C:\\NOVA\\DADOS\\"};
    f.atalho_Click();
    EXPECT_EQ(DataPath, "C:\\NOVA\\DADOS\\");
    EXPECT_EQ(audit::JournalFolder(), "C:\\NOVA\\DADOS\\");
    // Held by this program now; the folder left is given up.
    const QDir made(prefix.path() + "/drive_c/NOVA/DADOS");
    EXPECT_EQ(made.entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({audit::JournalFileName(platform::Now().date()), "zuno.lock"}));
    EXPECT_FALSE(QFile::exists(prefix.zunoDir() + "/zuno.lock"));
}

// One writer per folder: a folder another program holds is refused at "&Caminho" and at
// the start, the operator is told which station holds it, and nothing goes into it.
TEST_F(StartupTest, AFolderAnotherProgramHoldsIsRefusedAndNothingIsWrittenThere) {
    testing_support::PtyLink line(platform::comDevice(1));
    const QString shared = prefix.path() + "/partilhada";
    const QString otherPrefix = prefix.path() + "/outra-estacao";
    testing_support::OtherProgram other(shared, otherPrefix);
    ASSERT_EQ(other.said(), "held");
    const QString inUse = QString::fromUtf8(
                              "A pasta de dados %1 está em uso pelo Zuno da estação "
                              "%2 (prefixo %3, processo %4), desde ")
                              .arg(shared, QSysInfo::machineHostName(), otherPrefix)
                              .arg(other.pid());
    const auto onlyTheLock = [&] {
        return QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System) ==
               QStringList{"zuno.lock"};
    };

    // "&Caminho" to it while running: refused, the folder in use kept.
    writeConfig(configText({1, 0, 0, 0, 0, 0}));
    Form1& f = Form1::get();
    const QByteArray before = readConfig();
    dialogs->inputs = {shared};
    f.atalho_Click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString refused = dialogs->messages()[0].text;
    EXPECT_TRUE(refused.startsWith(inUse)) << refused.toStdString();
    EXPECT_TRUE(refused.endsWith("O caminho anterior foi mantido:\nC:\\ZUNO\\"));
    EXPECT_EQ(DataPath, "C:\\ZUNO\\");
    EXPECT_EQ(audit::JournalFolder(), "C:\\ZUNO\\");
    EXPECT_EQ(readConfig(), before);
    EXPECT_TRUE(onlyTheLock());

    // A start on it: told, and "Não" leaves with no line written anywhere.
    Form1::unload();
    ResetProgramState();
    dialogs->shown.clear();
    writeConfig(configText({1, 0, 0, 0, 0, 0}, shared.toUtf8()));
    dialogs->answers = {Answer::No};
    Form1::get();
    EXPECT_TRUE(Form1::programEnded());
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(dialogs->messages()[0].title, "Pasta de dados em uso");
    EXPECT_EQ(dialogs->messages()[0].icon, platform::Icon::Warning);
    const QString told = dialogs->messages()[0].text;
    EXPECT_TRUE(told.startsWith(inUse)) << told.toStdString();
    EXPECT_TRUE(
        told.endsWith("Escolher outra pasta para os dados ? (Não: o programa será "
                      "encerrado)"))
        << told.toStdString();
    EXPECT_TRUE(onlyTheLock());
    EXPECT_FALSE(QFile::exists(prefix.path() + "/auditoria-pendente.log"));

    // "Sim": another folder is chosen and kept, and its trail says why.
    Form1::unload();
    ResetProgramState();
    dialogs->shown.clear();
    dialogs->answers = {Answer::Yes};
    dialogs->inputs = {"C:\\OUTRA\\"};
    Form1::get();
    EXPECT_FALSE(Form1::programEnded());
    EXPECT_EQ(DataPath, "C:\\OUTRA\\");
    EXPECT_TRUE(readConfig().contains("\r\nC:\\OUTRA\\\r\n"));
    QFile trail(prefix.path() + "/drive_c/OUTRA/" + audit::JournalFileName(platform::Now().date()));
    ASSERT_TRUE(trail.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trail.readAll().contains(
        (QString::fromUtf8(" | pasta de dados alterada |  | ") + shared +
         QString::fromUtf8(" → C:\\OUTRA\\ (a anterior estava em uso por outro programa) | "))
            .toUtf8()));
    EXPECT_TRUE(onlyTheLock());
}

// A file that is there but cannot be read is told, and kept aside under a name of its own
// before the defaults are written; a missing file is a first run and says nothing.
TEST_F(StartupTest, UnreadableConfigurationIsToldAndKeptAside) {
    testing_support::PtyLink line(platform::comDevice(1));
    QFile pasted(QStringLiteral(ZUNO_FIXTURES "/line-break-in-path.cfg"));
    ASSERT_TRUE(pasted.open(QIODevice::ReadOnly));
    const QByteArray full = configText({1, 2, 0, 0, 0, 0});
    struct Case {
        QByteArray file;
        const char* cause;
        const char* keptAs;
    };
    const Case cases[] = {
        {pasted.readAll(), "o valor 15 de 16 (escala do transdutor) não é válido: \"ZUNO\\\"",
         "ZUNO-ILEGIVEL.CFG"},
        {full.left(full.lastIndexOf("49688401")),
         "o arquivo termina antes do valor 16 de 16 (senha de acesso)", "ZUNO-ILEGIVEL-2.CFG"},
        {"", "o arquivo termina antes do valor 1 de 16 (porta serial)", "ZUNO-ILEGIVEL-3.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        writeConfig(c.file);
        resetSlotTable();
        dialogs->shown.clear();
        dialogs->answers = {Answer::Ok, Answer::Yes};  // the message, then COM1
        Form1& f = Form1::get();
        const QStringList texts = messageTexts();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[1], QString::fromUtf8(kPortQuestion));
        const QString told = texts[0];
        EXPECT_TRUE(told.startsWith(
            QString::fromUtf8("O arquivo de configuração C:\\ZUNO\\ZUNO.CFG não pôde ser lido: ") +
            QString::fromUtf8(c.cause) + ".\n\n"))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QString("guardado como C:\\ZUNO\\") + c.keptAs + "."))
            << told.toStdString();
        EXPECT_EQ(dialogs->messages()[0].icon, platform::Icon::Warning);
        QFile kept(prefix.zunoDir() + "/" + c.keptAs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.file);
        // The program runs on the defaults, written back.
        EXPECT_EQ(f.nameLabel(1)->text(), QString::fromUtf8("Não Instalado"));
        EXPECT_EQ(readConfig(), configText({0, 0, 0, 0, 0, 0}));
        Form1::unload();
    }
    // Read in full at the next start: nothing to tell.
    dialogs->shown.clear();
    Form1::get();
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// The configuration could not be written: the data path in use stays the one the file
// names, so that new cycles and the reports after a restart look in the same folder.
TEST_F(StartupTest, CaminhoKeepsTheOldPathWhenTheFileCannotBeWritten) {
    testing_support::PtyLink line(platform::comDevice(1));
    writeConfig(configText({1, 0, 0, 0, 0, 0}));
    Form1& f = Form1::get();
    const QByteArray before = readConfig();
    dialogs->inputs = {"C:\\NOVA\\"};
    {
        testing_support::FileSizeLimit full(8);
        f.atalho_Click();
    }
    EXPECT_EQ(DataPath, "C:\\ZUNO\\");
    EXPECT_EQ(readConfig(), before);
    const QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(qt_error_string(EFBIG))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QString::fromUtf8("O caminho não foi alterado: os dados continuam sendo "
                                          "gravados em C:\\ZUNO\\ .\nCorrija o problema e "
                                          "repita a operação."));
    Form1::unload();
    Form1::get();
    EXPECT_EQ(DataPath, "C:\\ZUNO\\");
}

TEST_F(StartupTest, LeavingAsksFirstFromTheMenuAndFromTheFrame) {
    testing_support::PtyLink line(platform::comDevice(1));
    writeConfig(configText({1, 0, 0, 0, 0, 0}));
    Form1& f = Form1::get();
    f.show();
    dialogs->answers = {Answer::No};
    f.exit_Click();
    EXPECT_FALSE(Form1::programEnded());
    dialogs->answers = {Answer::No};
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(Form1::loaded());
    const auto shown = dialogs->messages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, shown[0].text);
    EXPECT_EQ(shown[0].title, "Programa Gerenciador de Controladores ");
    dialogs->answers = {Answer::Yes};
    f.exit_Click();
    EXPECT_TRUE(Form1::programEnded());
}

TEST_F(StartupTest, EstadoSelectsTheSlotAndOpensItsModelsWindow) {
    testing_support::PtyLink line(platform::comDevice(1));
    writeConfig(configText({0, 4, 0, 0, 0, 0}));
    Form1& f = Form1::get();
    int opened = 0;
    Hooks.DisplayOpeners[4] = [&](int slot) {
        EXPECT_EQ(slot, 2);
        ++opened;
    };
    CommandCode[2] = 8;
    f.Command4->click();
    EXPECT_EQ(SelectedSlot, 2);
    EXPECT_EQ(CommandCode[2], 0);
    EXPECT_EQ(opened, 1);
    Hooks.DisplayOpeners[4] = nullptr;
}
