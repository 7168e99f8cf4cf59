// The panels against a stand-in line: read-back, checked send, and the operator
// pressing things while parameters move.
#include <QAccessible>
#include <tuple>

#include "fixture.h"

using namespace ZUNO1;
using presets::PresetPanel;
using testing_support::settle;

namespace {

// Installed by the fixture so panel texts use a decimal comma, as in "2,10".
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

// params: values the line returns in order; shown: what each field must then read; codeAfter: the
// CommandCode left for the slot after the read-back.
struct ReadCase {
    int model;
    QList<int> params;
    QStringList shown;
    int codeAfter;
};

const QList<ReadCase>& readCases() {
    // Worked cases: KVS 210 reads "2,10" with two decimals and 400 reads "04:00" as mm:ss; TERMA
    // 1215 reads "121,5" with one; GZO1's third value 65 reads "-0,65", so the minus comes from
    // the panel, not the value. GZONEO reads as GZO1 does, with 4321 in place of 1234.
    static const QList<ReadCase> cases = {
        {KVS,
         {210, 205, 400, 1500, 1000, 134, 0, 1, 1234},
         {"2,10", "2,05", "04:00", "15:00", "10:00", "134", "Sim", "Não", "1234"},
         90},
        {PRXT,
         {210, 205, 700, 1500, 134, 250, 3, 1234},
         {"2,10", "2,05", "07:00", "15:00", "134", "2,50", "Não", "1234"},
         89},
        {GZO1,
         {55, 50, 65, 60, 50, 80, 30, 300, 1200, 15, 1234},
         {"55", "50", "-0,65", "60", "0,50", "0,80", "00:30", "03:00", "12:00", "00:15", "1234"},
         92},
        {TERMA, {1215, 5, 1234}, {"121,5", "00:05", "1234"}, 84},
        {GZO2,
         {55, 50, 65, 30, 50, 80, 30, 300, 1200, 15, 1234, 50, 65},
         {"55", "50", "-0,65", "30", "0,50", "0,80", "00:30", "03:00", "12:00", "00:15", "1234",
          "-0,50", "65"},
         94},
        {RT58HW,
         {850, 400, 950, 10, 20, 30, 15, 1234},
         {"85,0", "40,0", "95,0", "00:10", "00:20", "00:30", "00:15", "1234"},
         0},
        {GZONEO,
         {55, 50, 65, 60, 50, 80, 30, 300, 1200, 15, 4321},
         {"55", "50", "-0,65", "60", "0,50", "0,80", "00:30", "03:00", "12:00", "00:15", "4321"},
         92},
    };
    return cases;
}

}  // namespace

class PanelTest : public PresetTest {
  protected:
    // Selects the slot and installs the model there before LeParametros, then waits for the
    // exchange to end and returns that model's panel.
    PresetPanel& read(int model, int slot = 2) {
        SelectedSlot = Integer(slot);
        InstalledModel[slot] = Integer(model);
        LeParametros();
        EXPECT_TRUE(exchangeEnds());
        return *presets::Panel(model);
    }
    testing_support::ScopedLocale brazil{kBrazil};
};

TEST_F(PanelTest, ReadBackAsksEachParameterInTurnAndFillsThePanel) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.model);
        FakeLine line(c.params);
        int intervalDuring = 0;
        // Samples the poll interval at the first frame, while the read-back runs; it must be 300
        // then and 1000 after.
        line.onFrame = [&] {
            if (intervalDuring == 0) intervalDuring = PollInterval();  // the first frame
        };
        PresetPanel& w = read(c.model);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.Label14->text(), "2");
        // Each code goes out before its value is taken, in order.
        QList<int> asked = line.codes();
        asked.removeIf([](int code) { return code < 81; });
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        QList<int> expected;
        for (int i = 1; i <= c.params.size(); ++i) expected << 80 + i;
        EXPECT_EQ(asked.mid(0, c.params.size()), expected);
        for (int i = 1; i <= w.count(); ++i) EXPECT_EQ(w.shown(i), c.shown[i - 1]) << i;
        // The read-back leaves a per-model code for slot 2, such as 84 for TERMA, and leaves
        // CommandValue at 0.
        EXPECT_EQ(CommandCode[2], c.codeAfter);
        EXPECT_EQ(CommandValue, 0);
        EXPECT_EQ(intervalDuring, 300);
        EXPECT_EQ(PollInterval(), 1000);
        // Label12, the wait notice, and Label15 must both be hidden once the read-back has ended.
        EXPECT_FALSE(w.Label12->isVisible());
        EXPECT_FALSE(w.Label15->isVisible());
        testing_support::savePng(
            &w, QString::fromLatin1(w.description().className) + (c.model == GZONEO ? "_neo" : ""));
        // Unloads the panel so the next case reads into a fresh one.
        presets::UnloadPanel(c.model);
    }
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(PanelTest, FreshPanelShowsTheWaitNoticeAndEmptyFields) {
    FakeLine line({1800, 200, 1234});
    line.silent = true;  // the panel stays in its waiting state for a look
    bool seen = false;
    // Looks once, at the first frame after the TERMA panel form16 has loaded, while nothing has
    // yet been read.
    line.onFrame = [&] {
        if (seen || !form16::loaded()) return;
        seen = true;
        PresetPanel& w = form16::get();
        EXPECT_TRUE(w.Label12->isVisible());
        EXPECT_EQ(w.Label12->text(), "Por FavorAguarde ! Lendo Parametros");
        EXPECT_TRUE(w.shown(1).isEmpty());
        testing_support::savePng(&w, "form16_reading");
    };
    read(TERMA);
    EXPECT_TRUE(seen);
}

TEST_F(PanelTest, EditedTermaAndWasherFieldsGoOutInTwoFramesEach) {
    struct Case {
        int model;
        QList<int> params;
        QList<std::pair<const char*, const char*>> edits;
        QList<int> sent;
    };
    // Worked sends: "01:30" goes out as 130 and "12:30" as 1230, "-0,29" as 29 without its sign,
    // and "99,75" as 997 for TERMA but 998 for RT58HW; unedited values go back as read.
    const Case cases[] = {
        // Five characters at most: 99,75 stands for the halves.
        {TERMA, {1800, 200, 1234}, {{"Text1", "99,75"}, {"Text8", "01:30"}}, {997, 130, 1234}},
        {RT58HW,
         {850, 400, 950, 10, 20, 30, 15, 1234},
         {{"Text1", "99,75"}, {"Text2", "98,25"}, {"Text10", "12:30"}},
         {998, 982, 950, 10, 20, 30, 1230, 1234}},
        {GZO2,
         {55, 50, 65, 30, 50, 80, 30, 300, 1200, 15, 1234, 50, 65},
         {{"Text3", "-0,29"}},
         {55, 50, 29, 30, 50, 80, 30, 300, 1200, 15, 1234, 50, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        FakeLine line(c.params);
        PresetPanel& w = read(c.model);
        for (const auto& [name, text] : c.edits) w.field(name)->setText(QString::fromUtf8(text));
        // Drops the read-back's frames so only the send is checked.
        line.frames.clear();
        bool guarded = false;
        // At the send's first frame the button must be disabled and the wait notice up.
        line.onFrame = [&] {
            if (guarded) return;
            guarded = true;
            EXPECT_FALSE(w.Command3->isEnabled());
            EXPECT_TRUE(w.Label12->isVisible());
        };
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        EXPECT_TRUE(exchangeEnds());
        EXPECT_TRUE(guarded);
        EXPECT_EQ(line.params, c.sent);
        for (int i = 1; i <= w.count(); ++i) {
            // Parameter i goes out under code 10 + i at least twice, and every such frame carries
            // its value.
            EXPECT_GE(line.framesWith(10 + i), 2) << i;
            for (const auto& f : line.frames) {
                if (f.code == 10 + i) {
                    EXPECT_EQ(f.value, c.sent[i - 1]);
                }
            }
        }
        // A send leaves CommandCode 0 for the slot, where a read-back leaves its model's code.
        EXPECT_EQ(CommandCode[2], 0);
        EXPECT_EQ(CommandValue, 0);
        EXPECT_EQ(PollInterval(), 1000);
        EXPECT_TRUE(w.Command3->isEnabled());
        EXPECT_FALSE(w.Label12->isVisible());
        EXPECT_EQ(w.field(c.edits[0].first)->text(), QString::fromUtf8(c.edits[0].second));
        presets::UnloadPanel(c.model);
    }
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

// Nothing invalid, and no stale value of another panel, ever goes out.
TEST_F(PanelTest, InvalidFieldsSendNothing) {
    struct Case {
        int model;
        QList<std::pair<const char*, const char*>> edits;
        int messages;
    };
    const Case cases[] = {
        {TERMA, {{"Text11", ""}}, 1},
        {TERMA, {{"Text8", "0130"}}, 1},
        {TERMA, {{"Text1", "abc"}, {"Text11", "-5"}}, 2},
        {KVS, {{"Text1", "100"}}, 1},
        {GZO1, {{"Text3", "0,65"}}, 1},
        {GZO2, {{"Text12", "x"}, {"Text13", "-1"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits[0].second);
        // Thirteen fives cover the longest parameter list here, GZO2's; the line's params must
        // still be all fives afterwards.
        FakeLine line(QList<int>(13, 5));
        PresetPanel& w = read(c.model);
        // Kept to restore the shared array after the case.
        const auto before = PresetValues;
        // Another panel's values linger in the shared array.
        PresetValues[std::size_t(w.count())] = 7777;
        for (const auto& [name, text] : c.edits) w.field(name)->setText(QString::fromUtf8(text));
        // Clears the read-back's dialogs so only the send's messages and beeps are counted.
        dialogs->shown.clear();
        line.frames.clear();
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        EXPECT_TRUE(exchangeEnds());
        // Gives any late frame time to arrive before checking that nothing was written.
        settle(20);
        EXPECT_FALSE(line.anyWrite());
        EXPECT_EQ(line.params, QList<int>(13, 5));
        // One message per invalid field: TERMA with "abc" in Text1 and "-5" in Text11 gives two;
        // GZO1's Text3 without its minus, "0,65", gives one.
        ASSERT_EQ(dialogs->messages().size(), c.messages);
        for (const auto& m : dialogs->messages()) {
            EXPECT_EQ(m.text, "Valor de Preset Invalido !");
            EXPECT_EQ(m.icon, platform::Icon::Warning);
            EXPECT_EQ(m.title, platform::AppTitle);
        }
        // Each message comes with one beep.
        EXPECT_EQ(beeps(), c.messages);
        EXPECT_TRUE(w.Command3->isEnabled());
        PresetValues = before;
        presets::UnloadPanel(c.model);
    }
}

TEST_F(PanelTest, WasherTimesNeedTheirColonFirst) {
    struct Case {
        const char* text7;
        const char* text8;
        const char* text9;
        const char* message;  // null: the send goes out
    };
    // Only the first missing colon is reported, Text7 before Text8 before Text9: in the second
    // case only Text7's "0130" is named. As the first case shows, "1:30" counts as missing it too.
    const Case cases[] = {
        {"01:30", "1:30", "00:30", "Faltou [:] no valor de tempo de Aquecimento"},
        {"0130", "1:30", "0", "Faltou [:] no valor de tempo de Aeração"},
        {"01:30", "00:20", "", "Faltou [:] no valor de tempo de Secagem"},
        {"01:30", "00:20", "00:30", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text8);
        FakeLine line({850, 400, 950, 10, 20, 30, 15, 1234});
        PresetPanel& w = read(RT58HW);
        w.field("Text7")->setText(c.text7);
        w.field("Text8")->setText(c.text8);
        w.field("Text9")->setText(c.text9);
        w.field("Text1")->clear();  // invalid too, but the colon check comes first
        if (!c.message) w.field("Text1")->setText("85,0");
        line.frames.clear();
        dialogs->shown.clear();
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        EXPECT_TRUE(exchangeEnds());
        if (c.message) {
            EXPECT_FALSE(line.anyWrite());
            EXPECT_EQ(messageTexts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(dialogs->messages().value(0).icon, platform::Icon::Warning);
        } else {
            EXPECT_TRUE(dialogs->messages().isEmpty());
            // Parameters 4 to 6 hold the three times: "01:30", "00:20" and "00:30" go out as 130,
            // 20 and 30.
            EXPECT_EQ(line.params.mid(3, 3), (QList<int>{130, 20, 30}));
        }
        presets::UnloadPanel(RT58HW);
    }
}

// Closing, re-sending or starting another exchange while parameters move is refused.
TEST_F(PanelTest, PanelStaysOpenAndUnwrittenBehindWhileBusy) {
    FakeLine line({1800, 200, 1234});
    bool tried = false;
    // Acts once, after three frames of the read-back: presses Ok, tries the frame's close and
    // presses another slot's Presets button, each of which must be refused.
    line.onFrame = [&] {
        if (tried || !form16::loaded() || line.frames.size() < 3) return;
        tried = true;
        PresetPanel& w = form16::get();
        EXPECT_TRUE(w.busy());
        QTest::mouseClick(w.Command2, Qt::LeftButton);  // "Ok"
        EXPECT_FALSE(w.close());                        // the frame's close
        EXPECT_TRUE(form16::loaded());
        InstalledModel[5] = KVS;
        SelectedSlot = 2;
        Hooks.PresetsButton(5);  // the gate is granted at once: password 0, frame close
    };
    QTimer::singleShot(0, [] {});
    AccessPassword = 0;
    // The nested gate is answered by closing its window.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (form21::loaded()) form21::get().close();
    });
    closer.start();
    PresetPanel& w = read(TERMA);
    EXPECT_TRUE(tried);
    // The refused attempts leave two beeps and one busy message, while Form10 stays unloaded and
    // SelectedSlot stays 2.
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(messageTexts(), QStringList{BusyText()});
    EXPECT_FALSE(Form10::loaded());
    EXPECT_EQ(SelectedSlot, 2);
    // The read-back still completed: TERMA's 1800 reads "180,0" with one decimal.
    EXPECT_EQ(w.shown(1), "180,0");
    EXPECT_FALSE(w.busy());

    // Idle again: "Ok" closes and the normal interval is back.
    SetPollInterval(300);
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    EXPECT_FALSE(form16::loaded());
    EXPECT_EQ(PollInterval(), 1000);
}

TEST_F(PanelTest, SilentControllerEndsTheReadBackWithTheMessage) {
    FakeLine line({1800, 200, 1234});
    line.silent = true;
    PresetPanel& w = read(TERMA, 4);
    // With no reply the read-back ends with the no-answer message for slot 4, clears that slot's
    // code and leaves the fields empty and the send button enabled.
    EXPECT_EQ(messageTexts(), QStringList{NoAnswerText(4)});
    EXPECT_EQ(CommandCode[4], 0);
    EXPECT_EQ(PollInterval(), 1000);
    EXPECT_FALSE(w.busy());
    EXPECT_TRUE(w.shown(1).isEmpty());
    EXPECT_TRUE(w.Command3->isEnabled());
}

TEST_F(PanelTest, SilentControllerDuringASendNamesWhatWentOut) {
    FakeLine line({1800, 200, 1234});
    PresetPanel& w = read(TERMA);
    // Code 12 is the send of parameter 2; the line goes silent there, so only parameter 1 is
    // confirmed and the message reports 1 of 3 sent.
    line.onFrame = [&] {
        if (CommandCode[2] == 12) line.silent = true;
    };
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(messageTexts(), QStringList{UnconfirmedText(2) + '\n' + presets::EnvioParcial(1, 3)});
    EXPECT_EQ(presets::EnvioParcial(1, 3),
              "Parâmetro 1 enviado; o envio dos parâmetros 2 a 3 não foi concluído. Envie os "
              "presets novamente.");
    EXPECT_EQ(CommandCode[2], 0);
    EXPECT_EQ(PollInterval(), 1000);
    EXPECT_FALSE(w.busy());
}

// A panel writes to the controller it was read from, never to a slot chosen since.
TEST_F(PanelTest, SendGoesToThePanelsOwnSlotAndModel) {
    FakeLine line({1800, 200, 1234});
    PresetPanel& w = read(TERMA, 2);
    // After the read of slot 2, slot 3 is selected and holds another model.
    InstalledModel[3] = KVS;
    SelectedSlot = 3;  // "Estado" of slot 3 meanwhile
    w.field("Text8")->setText("00:45");
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(SelectedSlot, 3);  // as the send found it
    // Slot 2's values went out, "00:45" as 45, and slot 3's code was left at 0.
    EXPECT_EQ(line.params, (QList<int>{1800, 45, 1234}));
    EXPECT_EQ(CommandCode[3], 0);

    // The slot now holds another model: nothing goes out, also where two models share a
    // panel (a GZO1's values never go to the GZO NEO put in its place).
    for (const auto& [model, slot, now] : {std::tuple{TERMA, 2, KVS}, {GZO1, 4, GZONEO}}) {
        SCOPED_TRACE(model);
        dialogs->shown.clear();
        PresetPanel& p = read(model, slot);
        // The slot's model changes after the read and before the send.
        InstalledModel[slot] = now;
        line.frames.clear();
        QTest::mouseClick(p.Command3, Qt::LeftButton);
        EXPECT_TRUE(exchangeEnds());
        EXPECT_FALSE(line.anyWrite());
        EXPECT_EQ(messageTexts(), QStringList{presets::OtherModelText(slot)});
    }
}

// A parameter read back beyond four digits (a reply's digits go up to "?") fits no field
// and no frame: it shows as unreadable, and the untouched panel sends nothing until a
// valid value is typed in its place; a frame never carries anything but digits.
TEST_F(PanelTest, AValueNoFrameCanCarryIsUnreadableAndBlocksTheSend) {
    FakeLine line({1800, 16665, 1234});
    PresetPanel& w = read(TERMA);
    QLineEdit* time = w.field("Text8");
    EXPECT_EQ(time->text(), "");
    EXPECT_EQ(time->placeholderText(), "????");
    EXPECT_TRUE(time->toolTip().contains("ilegível (16665)")) << time->toolTip().toStdString();
    EXPECT_EQ(w.shown(1), "180,0");
    testing_support::savePng(&w, "form16-unreadable");
    line.frames.clear();
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    settle(20);
    EXPECT_FALSE(line.anyWrite());
    EXPECT_EQ(messageTexts(), QStringList{"Valor de Preset Invalido !"});

    // Typing a time into the unreadable field lets the send go out with it, 300 for "03:00".
    QTest::keyClicks(time, "03:00");
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(line.params, (QList<int>{1800, 300, 1234}));
    // No frame value exceeds four digits.
    for (const FakeLine::Frame& f : line.frames) EXPECT_LE(f.value, 9999);
}

TEST_F(PanelTest, NoTextIsCut) {
    // Each panel with its notices up and every field full (digits are the widest characters).
    for (int model : {KVS, PRXT, GZO1, TERMA, GZO2, RT58HW}) {
        PresetPanel& w = *presets::Panel(model);
        w.show();
        w.Label14->setText("6");
        w.Label15->setText("13");
        w.Label12->show();
        w.Label15->show();
        for (const presets::ParamDesc& d : w.description().params)
            if (QLineEdit* f = w.field(QString::fromLatin1(d.name)))
                f->setText(QString(f->maxLength(), QLatin1Char('8')));
        EXPECT_EQ(testing_support::cutTexts(&w), "") << w.objectName().toStdString();
        presets::UnloadPanel(model);
    }
}

TEST_F(PanelTest, ScreenReaderReadsEachFieldByItsCaptionAndUnit) {
    FakeLine line(readCases()[0].params);
    PresetPanel& w = read(KVS, 4);
    auto a = [](QWidget* x) { return QAccessible::queryAccessibleInterface(x); };
    // Names of the widgets that label x by the accessibility Label relation.
    auto labels = [&](QWidget* x) {
        QStringList out;
        for (const auto& [label, relation] : a(x)->relations(QAccessible::Label))
            out << label->text(QAccessible::Name);
        return out;
    };
    EXPECT_EQ(a(w.Label14)->text(QAccessible::Name), "4");
    // The slot number is labelled by its caption.
    EXPECT_EQ(labels(w.Label14), QStringList{"Numero do Controlador :"});
    QLineEdit* time = w.field("Text3");
    // Field 3 gives its caption as name, its text as value and the mm:ss unit as description.
    EXPECT_EQ(a(time)->text(QAccessible::Name), QString::fromUtf8("Tempo de Esterilização"));
    EXPECT_EQ(a(time)->text(QAccessible::Value), w.shown(3));
    EXPECT_EQ(a(time)->text(QAccessible::Description), "mm:ss");
    EXPECT_EQ(a(w.field("Text11"))->text(QAccessible::Name), "Senha");
}

// A read-back of another controller into the open panel that does not complete leaves
// none of the previous controller's values in it, so "Envia Presets" cannot write them
// to this one.
TEST_F(PanelTest, AnUnfinishedReadBackOfAnotherSlotLeavesNothingToSend) {
    // Both ways a read-back of slot 3 can stop short: the line going silent, or an abort.
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "silent");
        dialogs->shown.clear();
        FakeLine line({1800, 200, 1234});
        PresetPanel& w = read(TERMA, 2);
        ASSERT_EQ(w.shown(1), "180,0");
        if (abort)
            line.onFrame = [&] {
                if (CommandCode[3] != 82) return;
                line.onFrame = {};
                QTimer::singleShot(0, [] { EnviaComando(kAbortCode); });
            };
        else
            line.silent = true;
        read(TERMA, 3);
        // Read into the same TERMA panel, it already names slot 3, and all three fields are empty
        // rather than holding slot 2's values.
        EXPECT_EQ(w.Label14->text(), "3");
        for (int i = 1; i <= 3; ++i) EXPECT_TRUE(w.shown(i).isEmpty()) << i;

        line.silent = false;
        line.frames.clear();
        dialogs->shown.clear();
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        EXPECT_TRUE(exchangeEnds());
        settle(20);
        EXPECT_FALSE(line.anyWrite());
        // Each of the three empty fields draws its own message, and nothing is written.
        EXPECT_EQ(messageTexts(), QStringList(3, "Valor de Preset Invalido !"));
        presets::UnloadPanel(TERMA);
    }
}

// A field shows the whole value read, whatever its typing limit, and an untouched panel
// writes back exactly what it read: every model and field, through the real fields.
TEST_F(PanelTest, UntouchedPanelWritesBackEveryValueAsRead) {
    // Walks every model from KVS to GZONEO with the same value in every parameter, from 0 to 9999.
    for (int model = KVS; model <= GZONEO; ++model) {
        const int n = int(presets::describe(model)->params.size());
        for (const int value : {0, 100, 120, 1000, 1234, 9999}) {
            SCOPED_TRACE(testing::Message() << "model " << model << " value " << value);
            FakeLine line(QList<int>(n, value));
            PresetPanel& w = read(model);
            for (int i = 1; i <= n; ++i) {
                const presets::ParamDesc& d = w.description().params[std::size_t(i - 1)];
                if (QLineEdit* f = w.field(QString::fromLatin1(d.name))) {
                    // sentValue must turn the field's text back into exactly the value read, for
                    // every kind of field.
                    EXPECT_EQ(presets::sentValue(d.kind, f->text()),
                              std::optional<Integer>(Integer(value)))
                        << d.name << " shows " << f->text().toStdString();
                }
            }
            QTest::mouseClick(w.Command3, Qt::LeftButton);
            EXPECT_TRUE(exchangeEnds());
            EXPECT_EQ(line.params, QList<int>(n, value));
            // After the untouched send every parameter is back as read, each in at least two
            // frames.
            for (int i = 1; i <= n; ++i) EXPECT_GE(line.framesWith(10 + i), 2) << i;
            EXPECT_TRUE(dialogs->messages().isEmpty());
            presets::UnloadPanel(model);
        }
    }
}

// The typing limit still limits what is typed; a longer value read can be edited in place.
TEST_F(PanelTest, TypingStaysWithinTheFieldsLimit) {
    FakeLine line({1234, 205, 400, 1500, 1000, 134, 0, 1, 1234});
    PresetPanel& w = read(KVS);
    QLineEdit* f = w.field("Text2");  // four characters
    f->selectAll();
    // Text2 takes four characters, so "1,2345" keeps "1,23" and goes out as 123.
    QTest::keyClicks(f, "1,2345");
    EXPECT_EQ(f->text(), "1,23");
    QLineEdit* g = w.field("Text1");
    // Text1 shows all of the read 1234 as "12,34"; after a backspace only one more character fits,
    // so "56" leaves "12,35", sent as 1235.
    EXPECT_EQ(g->text(), "12,34");
    g->end(false);
    QTest::keyClick(g, Qt::Key_Backspace);
    QTest::keyClicks(g, "56");
    EXPECT_EQ(g->text(), "12,35");
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(line.params.mid(0, 2), (QList<int>{1235, 123}));
}

// A number the operator would not read as a plain decimal goes nowhere.
TEST_F(PanelTest, ExponentsAndOtherNotationsAreInvalid) {
    // Each is refused even though a number parser could read it as a value.
    for (const char* typed : {"1e3", "1E2", "0x10"}) {
        SCOPED_TRACE(typed);
        FakeLine line({1800, 200, 1234});
        PresetPanel& w = read(TERMA);
        w.field("Text11")->clear();
        QTest::keyClicks(w.field("Text11"), typed);
        dialogs->shown.clear();
        line.frames.clear();
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        EXPECT_TRUE(exchangeEnds());
        settle(20);
        EXPECT_FALSE(line.anyWrite());
        EXPECT_EQ(messageTexts(), QStringList{"Valor de Preset Invalido !"});
        presets::UnloadPanel(TERMA);
    }
}

// What is typed while parameters move is neither sent nor silently dropped: the fields
// take no typing then.
TEST_F(PanelTest, FieldsTakeNoTypingWhileTheirPanelExchanges) {
    FakeLine line({1800, 200, 1234});
    PresetPanel& w = read(TERMA);
    bool typed = false;
    // After three send frames, Text1 must be read-only and typing "99" into it must change
    // nothing.
    line.onFrame = [&] {
        if (typed || line.frames.size() < 3) return;
        typed = true;
        EXPECT_TRUE(w.field("Text1")->isReadOnly());
        w.field("Text1")->selectAll();
        QTest::keyClicks(w.field("Text1"), "99");
    };
    w.field("Text1")->selectAll();
    QTest::keyClicks(w.field("Text1"), "150");
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_TRUE(typed);
    // The text typed before the send stays, and it went out as 1500.
    EXPECT_EQ(w.field("Text1")->text(), "150");
    EXPECT_EQ(line.params, (QList<int>{1500, 200, 1234}));
    EXPECT_FALSE(w.field("Text1")->isReadOnly());
}

// A screen reader can press "Ok" (or close the panel) behind the check's own message; the
// panel is not deleted under its send, and nothing goes out.
TEST_F(PanelTest, ClosingBehindACheckMessageIsRefusedAndSendsNothing) {
    struct Case {
        int model;
        QList<std::pair<const char*, const char*>> edits;
        int messages;
    };
    const Case cases[] = {
        {TERMA, {{"Text1", "abc"}}, 1},
        {TERMA, {{"Text1", "abc"}, {"Text11", "x"}}, 2},
        {RT58HW, {{"Text7", "0010"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits[0].second);
        FakeLine line(QList<int>(8, 10));
        PresetPanel& w = read(c.model);
        for (const auto& [name, text] : c.edits) {
            w.field(name)->clear();
            QTest::keyClicks(w.field(name), text);
        }
        dialogs->shown.clear();
        line.frames.clear();
        int pressed = 0;
        // Each message is answered from inside the dialog: Command2 is pressed accessibly, then
        // the panel is closed.
        dialogs->whileShown = [&](const platform::ScriptedDialogs::Shown&) {
            ++pressed;
            testing_support::pressAccessibly(w.Command2);  // "Ok" / "Cancela"
            settle(150);                                   // the press lands after a moment
            w.close();
        };
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        EXPECT_TRUE(exchangeEnds());
        dialogs->whileShown = {};
        settle(20);
        EXPECT_EQ(pressed, c.messages);
        EXPECT_FALSE(line.anyWrite());
        // The panel outlives both, is idle and can send again.
        ASSERT_TRUE(presets::PanelLoaded(c.model));
        EXPECT_FALSE(w.busy());
        EXPECT_TRUE(w.Command3->isEnabled());
        QTest::mouseClick(w.Command2, Qt::LeftButton);  // idle: it closes
        EXPECT_FALSE(presets::PanelLoaded(c.model));
    }
}

// The three exchanges end alike: what is left on the line, the poll interval and what
// the operator is told, for every way an exchange can end.
TEST_F(PanelTest, EveryExchangeEndsByTheSameRules) {
    enum class Kind { Command, ReadBack, Send };
    enum class End { Done, NoAnswer, Interrupted, Ended };
    // Three exchanges, a command, a read-back and a send, each ended four ways: done, no answer,
    // interrupted, or ended for all.
    for (const Kind kind : {Kind::Command, Kind::ReadBack, Kind::Send}) {
        for (const End end : {End::Done, End::NoAnswer, End::Interrupted, End::Ended}) {
            SCOPED_TRACE(testing::Message() << "exchange " << int(kind) << " end " << int(end));
            // Exchange::endAll is used below, so the ending state is reset before each combination
            // and after the whole matrix.
            Exchange::resetEnding();
            FakeLine line({1800, 200, 1234});
            PresetPanel* w = kind == Kind::Send ? &read(TERMA, 2) : nullptr;
            InstalledModel[2] = TERMA;
            SelectedSlot = 5;
            dialogs->shown.clear();
            SetPollInterval(1000);
            line.frames.clear();
            line.onFrame = [&] {
                // Each ending is set off at the first frame only.
                if (line.frames.size() != 1) return;
                if (end == End::NoAnswer) line.silent = true;
                if (end == End::Interrupted)
                    QTimer::singleShot(0, [] { EnviaComando(kAbortCode, 2); });
                if (end == End::Ended) Exchange::endAll();
            };
            if (kind == Kind::Command) EnviaComando(4, 2);
            if (kind == Kind::ReadBack) LeParametros(2);
            if (kind == Kind::Send) QTest::mouseClick(w->Command3, Qt::LeftButton);
            EXPECT_TRUE(exchangeEnds());

            const bool complete = end == End::Done;
            // Only a completed read-back leaves a code, TERMA's 84; every other end clears it.
            EXPECT_EQ(CommandCode[2], complete && kind == Kind::ReadBack ? 84 : 0);
            EXPECT_EQ(CommandValue, 0);
            EXPECT_EQ(SelectedSlot, 5);
            EXPECT_EQ(PollInterval(), 1000);
            QString extra;
            // A send's message also reports EnvioParcial with none of its 3 parameters confirmed;
            // an interrupted read-back adds ParametersNotReadText.
            if (kind == Kind::Send) extra = '\n' + presets::EnvioParcial(0, 3);
            if (kind == Kind::ReadBack && end == End::Interrupted)
                extra = '\n' + presets::ParametersNotReadText();
            QStringList told;
            // The first frame went out before the line fell silent: a command or a send may
            // have reached the controller, a read changed nothing.
            if (end == End::NoAnswer)
                told << (kind == Kind::ReadBack ? NoAnswerText(2) : UnconfirmedText(2)) + extra;
            const QString subject = kind == Kind::Command    ? "o comando 4"
                                    : kind == Kind::ReadBack ? "a leitura dos parâmetros"
                                                             : "o envio dos parâmetros";
            // Only no answer and interruption tell the operator anything; done and ended for all
            // show no message.
            if (end == End::Interrupted) told << InterruptedText(subject, 2, 2) + extra;
            EXPECT_EQ(messageTexts(), told);
            presets::UnloadPanel(TERMA);
        }
    }
    // Leaves the ending state reset for later tests.
    Exchange::resetEnding();
}
