// An installed program's first start (its configuration made from defaults) asks for a
// password of its own over the main window; a demo prefix, whose configuration is written
// before its first start, is not asked.
#include <QDir>

#include "fixture.h"
#include "setup/fsenha.h"

using namespace ZUNO1;
using testing_support::settle;

class PasswordTest : public SetupTest {
  protected:
    // The real start of the main window on COM1, answered "Sim" when the port is asked.
    Form1& start() {
        if (!line) line = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
        dialogs->answers = {platform::Answer::Yes};
        Form1& f = Form1::get();
        f.Timer1.stop();
        f.Timer2.stop();
        f.show();
        settle(50);
        return f;
    }
    QString journal() const {
        QString all;
        for (const QString& name :
             QDir(prefix.zunoDir()).entryList({"auditoria-*.log"}, QDir::Files, QDir::Name)) {
            QFile f(prefix.zunoDir() + "/" + name);
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    void type(fsenha& w, const QString& first, const QString& second) {
        w.Text1->clear();
        w.Text2->clear();
        QTest::keyClicks(w.Text1, first);
        QTest::keyClicks(w.Text2, second);
    }
};

TEST_F(PasswordTest, TheFirstStartOfAnInstallationAsksForItsOwnPassword) {
    start();
    ASSERT_TRUE(fsenha::loaded());
    fsenha& w = fsenha::get();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Nova Senha");
    EXPECT_EQ(w.Text1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(AccessPassword, kFactoryPassword);
    testing_support::savePng(&w, "fsenha");

    // Refused, each told, nothing stored.
    struct Case {
        const char* first;
        const char* second;
        QString told;
    };
    const Case refusals[] = {
        {"", "", fsenha::WrongText()},
        {"1234", "1243", fsenha::MismatchText()},
        {"7049", "7049", fsenha::FactoryText()},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.first);
        dialogs->shown.clear();
        type(w, c.first, c.second);
        EXPECT_FALSE(w.Command1_Click());
        EXPECT_EQ(messageTexts(), QStringList{c.told});
        EXPECT_TRUE(fsenha::loaded());
        EXPECT_EQ(AccessPassword, kFactoryPassword);
    }
    // Digits only, four at most, as the installation window's box.
    type(w, "12a3456", "1234");
    EXPECT_EQ(w.Text1->text(), "1234");
    w.Command1->click();
    EXPECT_FALSE(fsenha::loaded());
    EXPECT_EQ(AccessPassword, 1234);
    EXPECT_TRUE(readConfig().endsWith("\r\n1522756\r\n")) << readConfig().toStdString();
    // Journalled without its digits.
    const QString trail = journal();
    EXPECT_TRUE(trail.contains("| instalação alterada |  | senha alterada |")) << qPrintable(trail);
    EXPECT_FALSE(trail.contains("1234"));

    // Not asked again.
    Form1::unload();
    ResetProgramState();
    start();
    EXPECT_FALSE(fsenha::loaded());
}

TEST_F(PasswordTest, CancelaKeepsTheFactoryPasswordAndTheNextStartAsksAgain) {
    start();
    ASSERT_TRUE(fsenha::loaded());
    fsenha::get().Command2->click();
    EXPECT_FALSE(fsenha::loaded());
    EXPECT_EQ(AccessPassword, kFactoryPassword);
    Form1::unload();
    ResetProgramState();
    start();
    EXPECT_TRUE(fsenha::loaded());
}

TEST_F(PasswordTest, ADemoPrefixIsNotAsked) {
    startMain({1, 2, 3, 4, 6, 7});  // written before the first start, as scripts/run does
    Form1::get().show();
    settle(50);
    EXPECT_EQ(AccessPassword, kFactoryPassword);
    EXPECT_FALSE(fsenha::loaded());
}
