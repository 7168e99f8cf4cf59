// The installation window: model per slot, transducer scale, access password.
#include <QLayout>

#include "../e2e/trailfixture.h"
#include "fixture.h"
#include "supervisor/frames.h"

using namespace ZUNO1;
using testing_support::settle;

// Adds opening the installation window through the Autoclaves action, reading the checked codes of
// a slot, and capturing the slots of sent poll frames.
class InstallationTest : public SetupTest {
  protected:
    // Goes through the access gate that SetupTest installs, which grants unless a test sets
    // gateGrants to false; EXPECT rather than ASSERT, so a failure here does not end the test.
    Form7& open() {
        Form1::get().Autoclaves->trigger();
        EXPECT_TRUE(Form7::loaded());
        return Form7::get();
    }
    // Returns every checked code from 0 to 7, so a test can tell no check, one check and several
    // checks apart.
    static QList<int> checkedCodes(Form7& w, int slot) {
        QList<int> codes;
        for (int code = 0; code <= 7; ++code)
            if (w.option(slot, code)->isChecked()) codes << code;
        return codes;
    }
    // The slot of each request frame sent by n poll ticks.
    QList<int> polls(Form1& f, int n) {
        line->read(0, 50);  // what went before
        // Ticks are called directly with the timer stopped, so exactly n polls are sent.
        for (int i = 0; i < n; ++i) f.Timer1_Timer();
        settle(50);  // the port writes from the event loop
        const QByteArray sent = line->read(n * kRequestLength);
        QList<int> order;
        // Only whole frames are walked, so a short read gives fewer entries instead of reading
        // past the end; the byte at offset 3 is the slot digit, and '3' - '0' gives slot 3.
        for (qsizetype i = 0; i + kRequestLength <= sent.size(); i += kRequestLength)
            order << sent[i + 3] - '0';
        return order;
    }
};

TEST_F(InstallationTest, FramesHoldTheModelsInTheirOrderUnderTheirNames) {
    startMain({0, 0, 0, 0, 0, 0});
    Form7& w = open();
    // Indexed by model code: code 0 is "Não Instalado" and code 7 is "GZO NEO".
    const QStringList order = {"Não Instalado", "KVS",   "PRX-T",   "GZO1",
                               "GZO2",          "TERMA", "RT-58HW", "GZO NEO"};
    QSet<QString> names;
    for (int slot = 1; slot <= 6; ++slot) {
        QGroupBox* frame = w.Frame(slot);
        EXPECT_EQ(frame->title(), QStringLiteral("Controlador %1").arg(slot));
        QStringList shown;
        for (int i = 0; i < frame->layout()->count(); ++i)
            shown << qobject_cast<QRadioButton*>(frame->layout()->itemAt(i)->widget())->text();
        EXPECT_EQ(shown, order);
        for (int code = 0; code <= 7; ++code) names << w.option(slot, code)->objectName();
    }
    // Spot checks of the names, and every number but the scale's used once.
    EXPECT_EQ(w.option(1, 3)->objectName(), "Option1");
    EXPECT_EQ(w.option(2, 3)->objectName(), "Option5");
    EXPECT_EQ(w.option(5, 4)->objectName(), "Option21");
    EXPECT_EQ(w.option(6, 0)->objectName(), "Option27");
    EXPECT_EQ(w.option(6, 7)->objectName(), "Option50");
    // 6 slots × 8 codes = 48 distinct names, so no two buttons share a name.
    EXPECT_EQ(names.size(), 48);
    EXPECT_FALSE(names.contains("Option31") || names.contains("Option32"));
    EXPECT_EQ(w.Frame(7)->title(), "Escala Transdutor");
    EXPECT_EQ(w.Option31->text(), "3 bar");
    EXPECT_EQ(w.Option32->text(), "5 bar");
    EXPECT_EQ(w.Label11->text(), QString::fromUtf8("Máximo 4 numeros !"));
    EXPECT_EQ(w.Text1->accessibleDescription(), w.Label11->text());
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Instalação de Equipamentos"));
    w.option(2, GZO2)->click();
    testing_support::savePng(&w, "Form7");
    EXPECT_EQ(testing_support::cutTexts(&w), "");
}

TEST_F(InstallationTest, EveryCodeIsShownAndStoredInEveryFrame) {
    Form1& main = startMain({0, 0, 0, 0, 0, 0});
    for (int code = 0; code <= 7; ++code) {
        // fill sets every entry before the window opens, so the checks the window shows come from
        // InstalledModel.
        InstalledModel.fill(Integer(code));
        Form7& w = open();
        for (int slot = 1; slot <= 6; ++slot)
            EXPECT_EQ(checkedCodes(w, slot), QList<int>{code}) << "slot " << slot;
        // Each slot takes another code: (code + slot) mod 8.
        for (int slot = 1; slot <= 6; ++slot) w.option(slot, (code + slot) % 8)->click();
        w.Command1->click();
        EXPECT_FALSE(Form7::loaded());
        // Split on '\n' each line keeps its '\r'; line n holds slot n's model code.
        const QList<QByteArray> lines = readConfig().split('\n');
        for (int slot = 1; slot <= 6; ++slot) {
            const int stored = (code + slot) % 8;
            EXPECT_EQ(InstalledModel[slot], stored);
            EXPECT_EQ(lines[slot], QByteArray::number(stored) + "\r");
            EXPECT_EQ(main.nameLabel(slot)->text(), mainCaption(stored));
            // The Estado button is enabled only for a slot whose code is not 0.
            EXPECT_EQ(main.estadoButton(slot)->isEnabled(), stored != 0);
        }
    }
    // Across all eight rounds no dialog is shown.
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(InstallationTest, OkStoresChoicesAndScaleAndReopensWithThem) {
    startMain({0, 3, 0, 0, 0, 0});
    InstalledModel[4] = 12;  // from a hand-edited file: nothing selected, code kept
    Form7& w = open();
    EXPECT_TRUE(w.option(2, GZO1)->isChecked());
    EXPECT_EQ(w.option(2, GZO1)->text(), "GZO1");
    // Code 12 matches none of the eight buttons, so the slot shows no check.
    EXPECT_TRUE(checkedCodes(w, 4).isEmpty());
    EXPECT_TRUE(w.Option31->isChecked());
    EXPECT_EQ(w.Text1->text(), "7049");
    w.option(2, GZO2)->click();
    w.Option32->click();
    w.Command1->click();
    EXPECT_EQ(InstalledModel[2], GZO2);
    // Slot 4 is left untouched, so Ok keeps its out-of-range code instead of turning it into 0.
    EXPECT_EQ(InstalledModel[4], 12);
    EXPECT_EQ(TransducerScale, 1);
    EXPECT_EQ(AccessPassword, 7049);  // left at its loaded value
    const QList<QByteArray> lines = readConfig().split('\n');
    EXPECT_EQ(lines[2], "5\r");
    EXPECT_EQ(lines[14], "1\r");
    EXPECT_EQ(lines[15], "49688401\r");

    Form7& again = open();
    EXPECT_TRUE(again.Option32->isChecked());
    EXPECT_TRUE(again.option(2, GZO2)->isChecked());
}

TEST_F(InstallationTest, PasswordBoxTakesOnlyUpToFourDigits) {
    startMain({1, 0, 0, 0, 0, 0});
    struct Case {
        const char* typed;  // keys, or text put in the box past the keyboard (paste, script)
        bool keys;
        const char* shown;
        double stored;  // 0: refused
    };
    // Typed keys are filtered: "abc" is dropped, "-12" and "1,5" keep only their digits, "123456"
    // stops at four, and "0042" is shown as typed but stored as 42. Text set directly bypasses the
    // filter, so "12.5", " 12" and "+7" reach Ok and are refused.
    const Case cases[] = {
        {"", true, "", 0},          {"abc", true, "", 0},           {"-12", true, "12", 12},
        {"1,5", true, "15", 15},    {"123456", true, "1234", 1234}, {"0042", true, "0042", 42},
        {"12.5", false, "12.5", 0}, {" 12", false, " 12", 0},       {"+7", false, "+7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reset on each pass, since an accepted case changes it.
        AccessPassword = 7049;
        dialogs->shown.clear();
        Form7& w = open();
        w.Text1->clear();
        if (c.keys)
            QTest::keyClicks(w.Text1, QString::fromUtf8(c.typed));
        else
            w.Text1->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(w.Text1->text(), QString::fromUtf8(c.shown));
        w.Command1->click();
        if (c.stored == 0) {
            EXPECT_TRUE(Form7::loaded());
            EXPECT_EQ(AccessPassword, 7049);
            ASSERT_EQ(messageTexts(), QStringList{Form7::WrongPasswordText()});
            EXPECT_EQ(dialogs->messages()[0].title, Form7::Titulo());
            EXPECT_FALSE(Form1::get().Timer1.isActive());  // still open, still stopped
            // Cancela closes the refused window so the next pass opens a new one.
            w.Command2->click();
        } else {
            EXPECT_FALSE(Form7::loaded());
            EXPECT_EQ(AccessPassword, c.stored);
            EXPECT_TRUE(dialogs->shown.isEmpty());
            // What a restart reads back is what was typed.
            AccessPassword = 0;
            // Zeroed first, so the value read back can only have come from the file.
            ASSERT_TRUE(ReadConfig());
            EXPECT_EQ(AccessPassword, c.stored);
        }
    }
}

TEST_F(InstallationTest, CancelaAndTheFrameLeaveEverythingAndPollingRunsAgain) {
    Form1& main = startMain({1, 3, 0, 0, 0, 0});
    main.Timer1.start();
    const QByteArray file = readConfig();
    // The same checks hold whether the window is left through Cancela or closed from its frame.
    for (bool fromFrame : {false, true}) {
        Form7& w = open();
        // Opening the window stops polling; either way of closing it must start polling again.
        EXPECT_FALSE(main.Timer1.isActive());
        w.option(1, TERMA)->click();
        w.option(2, NotInstalled)->click();
        w.Option32->click();
        w.Text1->setText("1234");
        if (fromFrame)
            w.close();
        else
            w.Command2->click();
        EXPECT_FALSE(Form7::loaded());
        // Index 0 comes first, then slots 1 to 6, exactly as before the choices.
        EXPECT_EQ(InstalledModel, (PerSlot<Integer>{0, 1, 3, 0, 0, 0, 0}));
        EXPECT_EQ(TransducerScale, 0);
        EXPECT_EQ(AccessPassword, 7049);
        EXPECT_EQ(readConfig(), file);
        EXPECT_TRUE(main.Timer1.isActive());
        // Label2 still shows slot 2's old model, not "Não Instalado".
        EXPECT_EQ(main.Label2->text(), "GZO1");
    }
}

TEST_F(InstallationTest, AfterOkPollingStartsAgainAtTheFirstInstalledSlot) {
    Form1& main = startMain({1, 0, 3, 0, 4, 0});
    // Slots 1, 3 and 5 are installed, so two ticks poll 1 and then 3.
    EXPECT_EQ(polls(main, 2), (QList<int>{1, 3}));  // slot 5 would be next
    // Filled with "Off Line" so the test can show that Ok clears every status label.
    for (QLabel* l : main.Label5) l->setText("Off Line");
    Form7& w = open();
    w.option(1, NotInstalled)->click();
    w.option(2, RT58HW)->click();
    w.Command1->click();
    EXPECT_TRUE(main.Timer1.isActive());
    main.Timer1.stop();
    // Slots 2, 3 and 5 are now installed, and polling restarts at slot 2 rather than carrying on
    // at 5.
    EXPECT_EQ(polls(main, 3), (QList<int>{2, 3, 5}));
    for (QLabel* l : main.Label5) EXPECT_EQ(l->text(), "");
    EXPECT_EQ(main.Label1->text(), QString::fromUtf8("Não Instalado"));
    EXPECT_FALSE(main.presetsButton(1)->isEnabled());
    EXPECT_EQ(main.Label2->text(), "RT-58HW");
    EXPECT_TRUE(main.estadoButton(2)->isEnabled());
}

TEST_F(InstallationTest, AFailedWriteAppliesNothingAndKeepsTheDialogOpen) {
    Form1& main = startMain({1, 2, 0, 0, 0, 0});
    Form7& w = open();
    w.option(1, GZONEO)->click();
    w.Option32->click();
    w.Text1->setText("55");
    // Makes the write behind Ok fail.
    blockConfig();
    w.Command1->click();
    EXPECT_TRUE(Form7::loaded());
    EXPECT_FALSE(main.Timer1.isActive());
    const QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QString::fromUtf8("não foram salvas")));
    // The first message reports the failed save; the second says the installation is unchanged.
    EXPECT_EQ(texts[1], Form7::InstallationUnchangedText());
    EXPECT_EQ(main.Label1->text(), "KVS");
    // The running program matches what the next start reads.
    unblockConfig();
    // Taken after the folder is restored; ReadConfig must bring back these same values, so memory
    // and file agree after the failure.
    const auto models = InstalledModel;
    const Integer scale = TransducerScale;
    const double password = AccessPassword;
    EXPECT_EQ(models, (PerSlot<Integer>{0, 1, 2, 0, 0, 0, 0}));
    ASSERT_TRUE(ReadConfig());
    EXPECT_EQ(InstalledModel, models);
    EXPECT_EQ(TransducerScale, scale);
    EXPECT_EQ(AccessPassword, password);
    // The operator's choices are still there; a second try goes through.
    w.Command1->click();
    EXPECT_FALSE(Form7::loaded());
    EXPECT_EQ(InstalledModel[1], GZONEO);
    EXPECT_EQ(AccessPassword, 55);
    EXPECT_TRUE(main.Timer1.isActive());
}

TEST_F(InstallationTest, OnlyTheAccessGateOpensIt) {
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    EXPECT_TRUE(main.Autoclaves->isEnabled());
    gateGrants = false;
    main.Autoclaves->trigger();
    // A refusing gate is asked exactly once and opens nothing.
    EXPECT_EQ(gateAsked, 1);
    EXPECT_FALSE(Form7::loaded());
    // With no gate set, the action opens nothing either.
    Hooks.AccessGate = {};
    main.Autoclaves->trigger();
    EXPECT_FALSE(Form7::loaded());

    // Not while an exchange waits for its frames: stopping the poll would starve it.
    Hooks.AccessGate = [](const QString&, const std::function<void()>& action) { action(); };
    SelectedSlot = 1;
    // Starts an exchange on slot 1; while it runs, the action shows BusyText and leaves the window
    // closed.
    ASSERT_TRUE(EnviaComando(1));
    main.Autoclaves->trigger();
    EXPECT_FALSE(Form7::loaded());
    EXPECT_TRUE(Exchange::running());
    EXPECT_EQ(messageTexts(), QStringList{BusyText()});
}

// A silence alarm stands until its controller answers and the operator acknowledges it, in
// either order, through the installation's "Ok" and a restart of the main window on its
// port; the acknowledgement is journalled once.
TEST_F(InstallationTest, SilenceAlarmStaysUntilAnsweredAndAcknowledged) {
    const QString acknowledged =
        QString::fromUtf8("alarme reconhecido | controlador 3 KVS | sem comunicação");
    struct Case {
        const char* name;
        bool acknowledgedFirst;
    } cases[] = {{"acknowledged, then answered", true}, {"answered, then acknowledged", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unloads a main window left by the previous case.
        if (Form1::loaded()) Form1::unload();
        line.reset();  // its link goes before the next one is made
        // Alarm state outlives the main window (shown below across the port restart), so it is
        // cleared explicitly between cases.
        Form1::resetAlarms();
        Form1* f = &startMain({0, 0, KVS, 0, 0, 0});
        // Counted before the case starts, so each case expects exactly one more.
        const qsizetype journalled = trail::lines().count(acknowledged);
        const auto status = [&] { return f->Label5[2]->text(); };
        const auto ticks = [&](int n) {
            for (int i = 0; i < n; ++i) {
                // Each tick is forced onto slot 3, the only installed slot.
                PollSlot = 3;
                f->Timer1_Timer();
            }
        };
        CycleStatus[3] = 2;
        ticks(3);
        ASSERT_TRUE(f->silenceAlarm(3));
        EXPECT_EQ(status(), Form1::SilentWhileRunningText());

        // Ok in the installation window restarts polling but must not clear the alarm.
        open().Command1->click();  // "Ok"
        ASSERT_FALSE(Form7::loaded());
        f->Timer1.stop();
        EXPECT_EQ(status(), Form1::SilentWhileRunningText());
        ticks(3);  // past the "Off Line" poll
        EXPECT_EQ(status(), Form1::SilentWhileRunningText());
        if (c.acknowledgedFirst) {
            // A click on the status label acknowledges the alarm.
            QTest::mouseClick(f->Label5[2], Qt::LeftButton);
            EXPECT_TRUE(f->alarmAcknowledged(3));
            EXPECT_EQ(status(), Form1::SilentWhileRunningText());  // still silent
        }

        line->write(
            "\x02"
            "3100978727?568584838002070000310\r");  // slot 3, status 2
        // Lets the port deliver the frame before the next tick reads it.
        settle(50);
        ticks(1);
        // Answered after acknowledgement, the alarm ends with an empty status and a silent beep;
        // answered first, it stays up showing SilenceEndedText and keeps beeping.
        EXPECT_EQ(f->silenceAlarm(3), !c.acknowledgedFirst);
        EXPECT_EQ(status(), c.acknowledgedFirst ? QString() : Form1::SilenceEndedText());
        EXPECT_EQ(f->AlarmBeep.isActive(), !c.acknowledgedFirst);

        // The main window again on its port: the alarm is the program's, not the window's.
        Form1::get().PortaSerial->trigger();
        Form6::get().Command1->click();
        f = &Form1::get();
        f->Timer1.stop();
        f->Timer2.stop();
        EXPECT_EQ(status(), c.acknowledgedFirst ? QString() : Form1::SilenceEndedText());
        EXPECT_EQ(f->AlarmBeep.isActive(), !c.acknowledgedFirst);
        if (!c.acknowledgedFirst) {
            // Space on the status label acknowledges in the answered-first order.
            QTest::keyClick(f->Label5[2], Qt::Key_Space);
            EXPECT_FALSE(f->silenceAlarm(3));
            EXPECT_EQ(status(), QString());
            // One beep tick after the acknowledgement stops the beep timer.
            f->AlarmBeep_Timer();
            EXPECT_FALSE(f->AlarmBeep.isActive());
        }
        // Flushed so that trail::lines() sees the acknowledgement line.
        audit::FlushJournal();
        EXPECT_EQ(trail::lines().count(acknowledged), journalled + 1);
    }
}
