// The display windows against the slot table, without a controller line.
#include <QClipboard>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLocale>

#include "fixture.h"

using namespace ZUNO1;
using displays::DisplayWindow;
using testing_support::settle;

namespace {

// Marks a case whose phase text must stay as the priming refresh with phase 1 left it.
const QString kUnchanged = QStringLiteral("<unchanged>");

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
  public:
    // Returns false so each paint still reaches the widget; the filter only counts.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++counts[o];
        return false;
    }
    // Keyed by the watched object. The LED test clears it before the span it measures, so an empty
    // map means no repaint happened.
    QHash<QObject*, int> counts;
};

}  // namespace

TEST_F(DisplayTest, EachModelOpensItsOwnWindow) {
    struct Case {
        int model;
        const char* className;
        const char* caption;
        QList<QPair<QString, int>> buttons;  // caption, command code
    };
    const Case cases[] = {
        {KVS, "Form8", "Display KVS", {{"Ciclo E/S", 1}, {"Ciclo E/R", 2}, {"Vapor Fluente", 3}}},
        {PRXT,
         "Form5",
         "Display PRXT",
         {{"Pacotes", 1}, {"Luvas", 2}, {"Liquidos", 3}, {"Bowie Dick Usuário", 4}}},
        {GZO1, "Form4", "Display Oxido de Etileno", {{"Inicia Esterilização", 1}}},
        {TERMA, "form15", "Display Terma", {{"Inicia Ciclo", 1}}},
        {GZO2, "Form40", "Display Oxido de Etileno 2", {{"Inicia Esterilização", 1}}},
        {RT58HW,
         "form18",
         "Display RT-58HW",
         {{"Inicia Ciclo Aquoso", 1}, {"Inicia Ciclo Alcoolico", 2}}},
        {GZONEO, "form20", "NEO - Display Oxido de Etileno", {{"Inicia Esterilização", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // The slot's model is set before opening because a window whose slot holds another model
        // refuses starts, as NoStartAfterItsSlotChangedModel shows.
        InstalledModel[5] = Integer(c.model);
        // Openers are looked up by model and given the slot to show, here 5.
        Hooks.DisplayOpeners[c.model](5);
        ASSERT_TRUE(displays::DisplayLoaded(c.model));
        DisplayWindow* w = displays::Display(c.model);
        EXPECT_EQ(w->objectName(), c.className);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->Timer1.isActive());
        EXPECT_EQ(w->Timer1.interval(), 300);
        // The slot number is on screen right after opening, without waiting for the 300 ms timer.
        EXPECT_EQ(w->Label1->text(), "5");  // shown at once, not 300 ms later

        // Opening again shows the same window.
        Hooks.DisplayOpeners[c.model](5);
        // A second open of a loaded model reuses the same window object and creates no new one.
        EXPECT_EQ(displays::Display(c.model), w);

        // The cycle buttons carry their codes; "Aborta Ciclo" carries 8.
        FakeLine line;
        QList<FakeLine::Frame> expected;
        for (const auto& [caption, code] : c.buttons) {
            QPushButton* b = nullptr;
            for (auto* candidate : w->findChildren<QPushButton*>())
                if (candidate->text() == caption) b = candidate;
            ASSERT_TRUE(b) << caption.toStdString();
            b->click();
            EXPECT_TRUE(exchangeEnds());
            expected << FakeLine::Frame{5, code} << FakeLine::Frame{5, code};
            // The pending command code is cleared once its exchange ends, so nothing is left to
            // resend.
            EXPECT_EQ(CommandCode[5], 0);
        }
        w->Command3->click();
        EXPECT_TRUE(exchangeEnds());
        expected << FakeLine::Frame{5, kAbortCode} << FakeLine::Frame{5, kAbortCode};
        // The order is checked as well: every start button in table order, then the abort.
        EXPECT_EQ(line.handedOver, expected);
        EXPECT_TRUE(dialogs->messages().isEmpty());

        // "Ok" unloads; the next opening loads a fresh window.
        w->Command1->click();
        // After Ok the model is no longer loaded, so the next loop pass and later tests open a new
        // window.
        EXPECT_FALSE(displays::DisplayLoaded(c.model));
    }
}

TEST_F(DisplayTest, StateAndPhaseFollowTheModelsTables) {
    struct Case {
        int model;
        int status;
        int phase;
        QString phaseShown;  // kUnchanged: what phase 1 showed stays
    };
    // With status 99 the phase text is blanked to a space. Unknown GZONEO phases such as 20 and
    // 255 show "Aeração Pulsante", the same text as phase 9, while -1 leaves the text alone. The
    // same status and phase can show text for one model and be unchanged for another, for example
    // phase 9 with status 3 for KVS and PRXT.
    const Case cases[] = {
        {GZO1, 99, 4, " "},
        {TERMA, 99, 1, " "},
        {RT58HW, 99, 2, " "},
        {GZO1, 0, 4, "Pressurizando"},
        {PRXT, 0, 4, "Pressão 2"},
        {TERMA, 0, 4, kUnchanged},
        {TERMA, 2, 2, "Esterilizando"},
        {GZONEO, 1, 9, "Aeração Pulsante"},
        {GZONEO, 1, 11, "Aerando"},
        {GZONEO, 1, 12, "Abortando Ciclo"},
        {GZONEO, 1, 20, "Aeração Pulsante"},
        {GZONEO, 1, 255, "Aeração Pulsante"},
        {GZONEO, 1, -1, kUnchanged},
        {KVS, 3, 9, "Resfriamento"},
        {PRXT, 3, 9, kUnchanged},
        {GZO2, 0, 8, "Abortando Ciclo"},
        {GZO2, 0, 9, kUnchanged},
        {RT58HW, 0, 0, "Aeração"},
        {RT58HW, 0, 4, kUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "model " << c.model << " status " << c.status << " phase " << c.phase);
        DisplayWindow& w = open(c.model, 3);
        // Priming pass: status 0 and phase 1 give a non-blank phase text, which kUnchanged cases
        // compare against.
        CycleStatus[3] = 0;
        CyclePhase[3] = 1;
        w.Timer1_Timer();
        const QString before = w.Label26->text();
        ASSERT_FALSE(before.trimmed().isEmpty());

        CycleStatus[3] = Integer(c.status);
        CyclePhase[3] = Integer(c.phase);
        w.Timer1_Timer();
        // Only 99 counts as stopped; statuses 0 to 3 all show "Operando" in blue.
        const bool stopped = c.status == 99;
        EXPECT_EQ(w.Label28->text(), stopped ? "Parado" : "Operando");
        EXPECT_EQ(w.Label28->palette().color(QPalette::WindowText),
                  stopped ? QColor(255, 0, 0) : QColor(0, 0, 255));
        EXPECT_EQ(w.Label26->text(), c.phaseShown == kUnchanged ? before : c.phaseShown);
        displays::UnloadDisplay(c.model);
    }
}

TEST_F(DisplayTest, ValuesShowThroughTheirPatterns) {
    struct Case {
        int model;
        const char* field;
        std::function<void()> set;
        QString brazil;
        QString english;
    };
    // TERMA temperatures are tenths: 987 shows 98,7 and 5 shows 0,5. The other models show whole
    // numbers. Pressures have two decimals and humidity none (57.5 shows 58). The decimal mark
    // follows the locale.
    const Case cases[] = {
        {GZO1, "Label2", [] { InnerPressure[2] = -0.8; }, "-0,80 bar", "-0.80 bar"},
        {GZONEO, "Label3", [] { Humidity[2] = 57.5; }, "58 %", "58 %"},
        {GZO1, "Label4", [] { Temp1[2] = 121; }, "121", "121"},
        {KVS, "Label3", [] { OuterPressure[2] = 0.5; }, "0,50 bar", "0.50 bar"},
        {PRXT, "Label9", [] { Temp6[2] = 7; }, "7", "7"},
        {TERMA, "Label4", [] { Temp1[2] = 987; }, "98,7", "98.7"},
        {TERMA, "Label6", [] { Temp3[2] = 5; }, "0,5", "0.5"},
        {TERMA, "Label9", [] { Temp6[2] = 2505; }, "250,5", "250.5"},
        {GZO2, "Label3", [] { Temp7[2] = 37; }, "37", "37"},
        {GZO2, "Label2", [] { InnerPressure[2] = 1.005; }, "1,01 bar", "1.01 bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " " << c.field);
        // Each case starts from a cleared table with every slot stopped, so only the value it sets
        // differs from the defaults.
        resetSlotTable();
        CycleStatus.fill(99);
        c.set();
        for (const auto& [locale, expected] :
             {std::pair{QLocale(QLocale::Portuguese, QLocale::Brazil), c.brazil},
              std::pair{QLocale(QLocale::English, QLocale::UnitedStates), c.english}}) {
            // The window is opened inside the locale's scope, and the expected text is checked in
            // both locales.
            testing_support::ScopedLocale scoped(locale);
            DisplayWindow& w = open(c.model, 2);
            EXPECT_EQ(w.shown(c.field), expected) << locale.name().toStdString();
        }
        displays::UnloadDisplay(c.model);
    }
}

TEST_F(DisplayTest, LedPanelsShowTenthsWithAFullStopAndRepaintOnlyChanges) {
    ASSERT_TRUE(ledRegistered);
    testing_support::ScopedLocale brazil(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The Brazilian locale is set on purpose: the LED panels still use a full stop, unlike the
    // labels of ValuesShowThroughTheirPatterns.
    DisplayWindow& w = open(RT58HW, 6);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(w.Led1[i]) << i;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // As the window's definition saved them: green, no resizing, 155 and 75 pixels.
    for (int i = 0; i < 7; ++i) {
        QWidget* panel = w.Led1[i]->widget();
        // The six temperature panels are 155 pixels wide, and the humidity panel, index 6, is 75.
        EXPECT_EQ(panel->width(), i < 6 ? 155 : 75) << i;
        EXPECT_EQ(w.Led1[i]->get(*w.Led1[i]->dispIdOf("LEDColour")).toInt(), 1);
        EXPECT_FALSE(w.Led1[i]->get(platform::DISPID_AUTOSIZE).toBool());
    }
    // Left column T1..T3, right column T4..T6, the humidity panel beside its label and "%".
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(w.Led1[i]->widget()->x(), w.Led1[i + 3]->widget()->x());
        EXPECT_EQ(w.Led1[i]->widget()->y(), w.Led1[i + 3]->widget()->y());
    }
    QLabel* percent = w.label("Label2");
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->text(), "%");
    EXPECT_GT(percent->x(), w.Led1[6]->widget()->geometry().right());
    EXPECT_EQ(w.label("Label3")->text(), "Umidade Relativa");

    // The six temperatures show in tenths on the LEDs: 253 becomes 25.3, 1000 becomes 100.0, -5
    // becomes -0.5 and 9999 becomes 999.9. Humidity 57 stays whole.
    Temp1[6] = 253;
    Temp2[6] = 5;
    Temp3[6] = 1000;
    Temp4[6] = 0;
    Temp5[6] = -5;  // not made by the decoder
    Temp6[6] = 9999;
    Humidity[6] = 57;
    w.Timer1_Timer();
    const QStringList expected = {"25.3", "0.5", "100.0", "0.0", "-0.5", "999.9", "57"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(w.shown(QStringLiteral("Led1(%1)").arg(i)), expected[i]) << i;

    PaintCounter paints;
    for (auto& led : w.Led1) led->widget()->installEventFilter(&paints);
    // Settling lets the first paints of the new texts finish before the counts are cleared, so
    // only paints caused by the next refreshes are counted.
    settle(50);
    paints.counts.clear();
    // Two refreshes with unchanged values must cause no paint at all.
    w.Timer1_Timer();
    w.Timer1_Timer();
    settle(50);
    EXPECT_TRUE(paints.counts.isEmpty()) << "unchanged texts repainted";

    Temp2[6] = 6;
    w.Timer1_Timer();
    settle(50);
    // After changing only Temp2, exactly its panel, index 1, repaints: 5 tenths become 6, shown as
    // 0.6.
    EXPECT_EQ(paints.counts.keys(), QList<QObject*>{w.Led1[1]->widget()});
    EXPECT_EQ(w.shown("Led1(1)"), "0.6");
}

TEST_F(DisplayTest, WasherWindowWithoutTheLedLibraryStillWorks) {
    // With the LED class unregistered, every Led1 entry is null. The window must still refresh its
    // labels, and the LED values read as empty text.
    platform::unregisterClass(displays::kLedProgId);
    DisplayWindow& w = open(RT58HW, 1);
    for (const auto& led : w.Led1) EXPECT_FALSE(led);
    Temp1[1] = 253;
    CycleStatus[1] = 0;
    CyclePhase[1] = 2;
    w.Timer1_Timer();
    EXPECT_EQ(w.Label26->text(), "Secando");
    EXPECT_EQ(w.shown("Led1(0)"), "");
    testing_support::savePng(&w, "form18-without-leds");
}

TEST_F(DisplayTest, LotIsStoredOnStartAndShownWhileTheCycleRuns) {
    DisplayWindow& w = open(RT58HW, 4);
    ASSERT_TRUE(w.Text1);
    // The box holds at most ten characters and is enabled only while the slot is stopped (status
    // 99).
    EXPECT_EQ(w.Text1->maxLength(), 10);
    EXPECT_TRUE(w.Text1->isEnabled());

    // No lot typed yet and a cycle runs: the box shows nothing, not control characters.
    CycleStatus[4] = 0;
    w.Timer1_Timer();
    EXPECT_FALSE(w.Text1->isEnabled());
    EXPECT_EQ(w.Text1->text(), "");
    CycleStatus[4] = 99;
    w.Timer1_Timer();
    EXPECT_TRUE(w.Text1->isEnabled());

    QTest::keyClicks(w.Text1, "AB12");
    FakeLine line;
    w.button("Command2")->click();
    EXPECT_TRUE(exchangeEnds());
    // The stored record is "L", then the lot padded with spaces to ten characters: "AB12" becomes
    // "LAB12" followed by six spaces, eleven characters in all. Command2 sends start code 1.
    EXPECT_EQ(LotRecord[4], "LAB12      ");
    EXPECT_EQ(line.handedOver.value(0), (FakeLine::Frame{4, 1}));

    CycleStatus[4] = 0;
    w.Text1->setText("typed over");  // replaced by the stored lot
    w.Timer1_Timer();
    EXPECT_FALSE(w.Text1->isEnabled());
    // While running, the box is overwritten with the stored lot minus its leading "L", padding
    // included.
    EXPECT_EQ(w.Text1->text(), "AB12      ");

    // Stopped again: enabled, the text left alone.
    CycleStatus[4] = 99;
    w.Timer1_Timer();
    EXPECT_TRUE(w.Text1->isEnabled());
    EXPECT_EQ(w.Text1->text(), "AB12      ");

    // Ten characters at most; the second start button stores too.
    w.Text1->clear();
    QTest::keyClicks(w.Text1, "LOTE-2024-XYZ");
    // Typing stops at ten characters: the 13 typed become "LOTE-2024-".
    EXPECT_EQ(w.Text1->text(), "LOTE-2024-");
    w.button("Command4")->click();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(LotRecord[4], "LLOTE-2024-");
    // Index 2 is the first frame of the second start, since the first start handed over frames 0
    // and 1. Command4 sends code 2.
    EXPECT_EQ(line.handedOver.value(2), (FakeLine::Frame{4, 2}));

    // A start refused because another exchange runs leaves the stored lot alone.
    ASSERT_TRUE(EnviaComando(3, 1));
    w.Text1->setText("OTHER");
    w.button("Command2")->click();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(LotRecord[4], "LLOTE-2024-");
    EXPECT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(dialogs->messages().value(0).text, BusyText());
}

// The lot box takes only what the data file holds as typed (8-bit text, no comma or quote
// to split its line when read back); each refused key beeps and says why under the box.
TEST_F(DisplayTest, LotBoxTakesOnlyWhatTheDataFileCanHold) {
    DisplayWindow& w = open(RT58HW, 4);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Key by key; a character off the keyboard's letters comes as the text of its key.
    const auto typed = [&](const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A character outside the basic plane comes as a surrogate pair. Both halves are sent
            // as one key text, and the loop skips the second half.
            const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
            const QString key = text.mid(i, n);
            i += n - 1;
            if (key[0].unicode() < 0x80)
                QTest::keyClick(w.Text1, key[0].toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w.Text1, Qt::Key_unknown, key, Qt::NoModifier);
        }
    };
    // As an input method hands over what it composed.
    const auto composed = [&](const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(w.Text1, &e);
    };
    const auto pasted = [&](const QString& text) {
        QApplication::clipboard()->setText(text);
        w.Text1->paste();
    };
    struct Case {
        const char* name;
        std::function<void()> input;
        QString shown;
        int beeps;
        QString warning;  // the start of what the line under the box says
    };
    // Refusals differ by path. Typed keys are refused one by one, with one beep each, and the rest
    // is kept. A composed or pasted text with any refused character is refused whole, with one
    // beep, leaving the box empty. "Too long" beeps once for each of X, Y and Z. For the comma and
    // the quote the warning names the last refused character.
    const Case cases[] = {
        {"Latin-1", [&] { typed(QString::fromUtf8("Lote-ß12 ç")); },
         QString::fromUtf8("Lote-ß12 ç"), 0, ""},
        {"typed beyond Latin-1", [&] { typed(QString::fromUtf8("ß本AB")); },
         QString::fromUtf8("ßAB"), 1, QString::fromUtf8("Caractere não aceito no lote: 本")},
        {"composed", [&] { composed(QString::fromUtf8("ß本😀AB")); }, "", 1,
         QString::fromUtf8("Caractere não aceito no lote: 本😀")},
        {"comma and quote", [&] { typed("A,B\"C"); }, "ABC", 2,
         QString::fromUtf8("Caractere não aceito no lote: \"")},
        {"pasted with a line end", [&] { pasted("AB\r\n12"); }, "", 1,
         QString::fromUtf8("Caractere não aceito no lote.")},
        {"too long", [&] { typed("LOTE-2024-XYZ"); }, "LOTE-2024-", 3,
         QString::fromUtf8("O lote tem no máximo 10 caracteres.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Text1->clear();
        w.LotWarning->clear();
        dialogs->shown.clear();
        c.input();
        EXPECT_EQ(w.Text1->text(), c.shown);
        EXPECT_EQ(dialogs->shown.size(), c.beeps);
        for (const auto& shown : dialogs->shown)
            EXPECT_EQ(shown.kind, platform::ScriptedDialogs::Shown::Beep);
        if (c.warning.isEmpty())
            EXPECT_TRUE(w.LotWarning->text().isEmpty());
        else
            EXPECT_TRUE(w.LotWarning->text().startsWith(c.warning))
                << w.LotWarning->text().toStdString();
    }
    w.Text1->clear();
    // Clearing the box also clears the warning under it.
    EXPECT_TRUE(w.LotWarning->text().isEmpty());  // gone with what was typed
    // 本 is refused and the rest stays, so the box holds "ßAB1". This picture shows the refusal
    // warning.
    typed(QString::fromUtf8("ß本AB1"));
    testing_support::savePng(&w, "form18-lot-refused");

    // What the start stores, the data file holds byte for byte.
    FakeLine line;
    w.button("Command2")->click();
    // The stored lot keeps ß as typed: "L", then "ßAB1", then six spaces.
    EXPECT_EQ(LotRecord[4], QString::fromUtf8("LßAB1      "));
    // The round trip through Latin-1 must give the same text back, so every stored character fits
    // one byte of the data file.
    EXPECT_EQ(QString::fromLatin1(LotRecord[4].toLatin1()), LotRecord[4]);
}

// A window shows and commands the slot whose "Estado" showed it, whatever slot was
// chosen since; "Estado" of another slot of its model moves it there.
TEST_F(DisplayTest, WindowBelongsToTheSlotThatShowedIt) {
    testing_support::PtyLink port(platform::comDevice(1));
    // Slots 1 and 3 hold the same model, whose window is Form8, and slot 5 holds model 6, shown by
    // form18. The timers are stopped so values change only through the explicit refreshes below.
    writeConfig(configText({1, 2, 1, 0, 6, 0}));
    Form1& main = Form1::get();
    ASSERT_FALSE(Form1::programEnded());
    main.Timer1.stop();
    main.Timer2.stop();
    Temp1[1] = 121;
    InnerPressure[1] = 0.25;
    Temp1[5] = 250;
    InnerPressure[5] = -1.95;
    CycleStatus[5] = 1;
    CyclePhase[5] = 2;
    Temp1[3] = 98;

    main.estadoButton(1)->click();
    Form8& kvs = Form8::get();
    kvs.Timer1.stop();
    // Opening slot 5's window moves SelectedSlot to 5, but the KVS window must keep showing and
    // commanding slot 1.
    main.estadoButton(5)->click();
    form18::get().Timer1.stop();
    EXPECT_EQ(SelectedSlot, 5);
    kvs.Timer1_Timer();
    EXPECT_EQ(kvs.Label1->text(), "1");
    EXPECT_EQ(kvs.shown("Label4"), "121");
    EXPECT_EQ(kvs.shown("Label2"), "0.25 bar");
    EXPECT_EQ(kvs.Label28->text(), "Parado");

    FakeLine line;
    kvs.button("Command4")->click();  // "Ciclo E/R"
    EXPECT_TRUE(exchangeEnds());
    // Command4 sends code 2, and it goes to slot 1, the window's slot, not to the selected slot 5.
    EXPECT_EQ(line.handedOver, (QList<FakeLine::Frame>{{1, 2}, {1, 2}}));
    EXPECT_EQ(SelectedSlot, 5);  // as the command found it
    kvs.Command3->click();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(line.handedOver.mid(2), (QList<FakeLine::Frame>{{1, kAbortCode}, {1, kAbortCode}}));
    EXPECT_EQ(SelectedSlot, 5);
    for (int s = 1; s <= kSlots; ++s) EXPECT_EQ(CommandCode[s], 0) << s;

    // Estado of the other KVS slot moves the same window object to slot 3 rather than opening a
    // second one.
    main.estadoButton(3)->click();  // the other KVS
    EXPECT_EQ(&Form8::get(), &kvs);
    EXPECT_EQ(kvs.Label1->text(), "3");
    EXPECT_EQ(kvs.shown("Label4"), "98");
    line.handedOver.clear();
    kvs.button("Command2")->click();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(line.handedOver, (QList<FakeLine::Frame>{{3, 1}, {3, 1}}));
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

// "Estado" brings its display back up from the task bar, whether it moves the window to
// another slot or not.
TEST_F(DisplayTest, EstadoBringsAMinimisedDisplayBackUp) {
    testing_support::PtyLink port(platform::comDevice(1));
    writeConfig(configText({KVS, 0, KVS, 0, 0, 0}));
    Form1& main = Form1::get();
    main.Timer1.stop();
    main.Timer2.stop();
    main.show();
    // Slot 1 twice, then slot 3: the first click opens, the second restores a minimised window on
    // the same slot, and the third restores it while moving it to slot 3.
    for (int slot : {1, 1, 3}) {
        SCOPED_TRACE(slot);
        main.estadoButton(slot)->click();
        Form8& kvs = Form8::get();
        kvs.Timer1.stop();
        EXPECT_FALSE(kvs.isMinimized());
        EXPECT_TRUE(kvs.isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&kvs));
        EXPECT_EQ(kvs.Label1->text(), QString::number(slot));
        kvs.showMinimized();
        ASSERT_TRUE(kvs.isMinimized());
    }
}

// A window whose slot now holds another model sends no start; an abort still goes.
TEST_F(DisplayTest, NoStartAfterItsSlotChangedModel) {
    DisplayWindow& w = open(KVS, 2);
    // The slot now holds another model: the start is refused with a message and hands over no
    // frame.
    InstalledModel[2] = GZO1;
    FakeLine line;
    w.button("Command4")->click();
    EXPECT_TRUE(exchangeEnds());
    settle(50);
    EXPECT_TRUE(line.handedOver.isEmpty());
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].text.contains("O comando não foi enviado"));
    w.Command3->click();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(line.handedOver, (QList<FakeLine::Frame>{{2, kAbortCode}, {2, kAbortCode}}));
    // Once the slot has no model, even the abort is refused. A second message appears and the
    // frame count stays at the two abort frames.
    InstalledModel[2] = NotInstalled;
    w.Command3->click();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(line.handedOver.size(), 2);
    EXPECT_EQ(dialogs->messages().size(), 2);
}

TEST_F(DisplayTest, OkDuringItsOwnCommandClosesSafely) {
    DisplayWindow& w = open(KVS, 3);
    FakeLine line;
    // Ok is clicked from inside the exchange, after the first frame, while the start is still
    // running.
    line.onFrame = [&] {
        if (line.handedOver.size() == 1) Form8::get().Command1->click();
    };
    w.button("Command2")->click();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_FALSE(Form8::loaded());
    // The exchange still completes both frames and clears the code, although its window was
    // unloaded midway.
    EXPECT_EQ(line.handedOver.size(), 2);
    EXPECT_EQ(CommandCode[3], 0);

    // Reopened, it works as new.
    DisplayWindow& again = open(KVS, 3);
    CycleStatus[3] = 0;
    CyclePhase[3] = 7;
    again.Timer1_Timer();
    // The reopened window shows phase 7 of KVS with status 0 as "Esterilizando", so no state from
    // the closed window is left in the way.
    EXPECT_EQ(again.Label26->text(), "Esterilizando");
}

TEST_F(DisplayTest, WindowsAsPictures) {
    testing_support::ScopedLocale brazil(QLocale(QLocale::Portuguese, QLocale::Brazil));
    struct Live {
        int model;
        int status;
        int phase;
        std::array<int, 7> temps;
        double inner, outer, humidity;
    };
    const Live live[] = {
        {KVS, 1, 7, {134, 133, 133, 132, 121, 120, 0}, 2.05, 2.18, 0},
        {PRXT, 1, 3, {92, 91, 90, 90, 83, 82, 0}, -0.78, 2.1, 0},
        {GZO1, 1, 6, {55, 50, 49, 49, 48, 48, 0}, 0.48, 0, 57.5},
        {TERMA, 1, 2, {1802, 1795, 1790, 1786, 1781, 1770, 0}, 0, 0, 0},
        {GZO2, 1, 3, {55, 50, 49, 49, 48, 48, 41}, -0.6, 0, 0},
        {RT58HW, 1, 2, {853, 846, 839, 832, 812, 771, 0}, 0, 0, 15},
        {GZONEO, 1, 9, {40, 39, 38, 38, 37, 37, 0}, -0.61, 0, 22},
    };
    for (const Live& l : live) {
        // Each model uses the slot numbered by its model constant, except GZONEO, which is put on
        // slot 6.
        const int slot = l.model == GZONEO ? 6 : l.model;
        CycleStatus[slot] = Integer(l.status);
        CyclePhase[slot] = Integer(l.phase);
        std::array<PerSlot<Integer>*, 7> temps = {&Temp1, &Temp2, &Temp3, &Temp4,
                                                  &Temp5, &Temp6, &Temp7};
        for (int i = 0; i < 7; ++i) (*temps[i])[slot] = Integer(l.temps[i]);
        InnerPressure[slot] = l.inner;
        OuterPressure[slot] = l.outer;
        Humidity[slot] = l.humidity;
        // The lot shown by the windows that have a lot box is "AB12" padded, after its leading
        // "L".
        LotRecord[slot] = "LAB12      ";
        DisplayWindow& w = open(l.model, slot);
        settle(20);
        const QString path = testing_support::savePng(&w, w.objectName());
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        // Nothing is cut: every control lies inside the window.
        for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) {
                EXPECT_TRUE(w.rect().contains(child->geometry()))
                    << child->objectName().toStdString();
            }
    }
    // A stopped window too.
    SelectedSlot = 4;
    CycleStatus[4] = 99;
    displays::Display(TERMA)->Timer1_Timer();
    testing_support::savePng(displays::Display(TERMA), "form15-stopped");
}

// "Aborta Ciclo" of another slot's window interrupts a running start: the abort reaches
// its own slot, the start's code is not left behind, and SelectedSlot is back as found.
TEST_F(DisplayTest, AbortOfAnotherSlotLeavesNoCodeBehind) {
    DisplayWindow& kvs = open(KVS, 1);
    DisplayWindow& prx = open(PRXT, 2);
    SelectedSlot = 6;
    FakeLine line;
    line.onFrame = [&] {
        // The abort is posted with a zero timer so it runs from the event loop during the running
        // start, not inside the frame callback.
        if (line.handedOver.size() == 1) QTimer::singleShot(0, [&] { prx.Command3->click(); });
    };
    kvs.button("Command2")->click();
    ASSERT_TRUE(exchangeEnds());
    const QList<FakeLine::Frame> tail{{2, kAbortCode}, {2, kAbortCode}};
    EXPECT_EQ(line.handedOver.first(), (FakeLine::Frame{1, 1}));
    EXPECT_EQ(line.handedOver.mid(line.handedOver.size() - 2), tail);
    // The start's frame to slot 1 may repeat any number of times before the abort. This check
    // requires every frame except the last two to be that start frame.
    EXPECT_EQ(line.handedOver.count({1, 1}) + 2, line.handedOver.size());
    for (int s = 1; s <= kSlots; ++s) EXPECT_EQ(CommandCode[s], 0) << s;
    EXPECT_EQ(SelectedSlot, 6);
    const QString start = "o comando \"" + kvs.button("Command2")->text() + '"';
    // Exactly one message is shown: the start named by its button text, interrupted on slot 1 by
    // slot 2.
    EXPECT_EQ(messageTexts(), QStringList{InterruptedText(start, 1, 2)});
}
