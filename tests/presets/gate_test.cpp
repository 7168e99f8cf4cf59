// The password window over its answers, with the notice and the 0-password rule.
#include <QClipboard>
#include <QRegularExpression>
#include <QStyle>

#include "fixture.h"

using namespace ZUNO1;

namespace {

// How the operator ends the window: Ok is Command2, Enter is a Return key in the field, Cancel is
// Command1, FrameClose is the window's own close, and TimeOut lets Timer1 run out.
enum class Answer { Ok, Enter, Cancel, FrameClose, TimeOut };

struct GateCase {
    const char* name;
    double password;
    const char* typed;   // keys typed into the field
    const char* pasted;  // put in the field as a paste would; null: none
    Answer answer;
    // granted: the protected action ran; notice: the refusal notice Form28 is still up afterwards.
    bool granted;
    bool notice;
};

// With password 0 every way out grants access, but pasted text that is not all digits still
// refuses; leading zeros are accepted, and 15 digits pass where 16 are refused.
const GateCase kCases[] = {
    {"right", 7049, "7049", nullptr, Answer::Ok, true, false},
    {"wrong", 7049, "1234", nullptr, Answer::Ok, false, true},
    {"empty", 7049, "", nullptr, Answer::Ok, false, true},
    {"leading zeros", 7049, "007049", nullptr, Answer::Enter, true, false},
    {"other keys dropped", 7049, "7a-0 4,9.", nullptr, Answer::Ok, true, false},
    {"cancel", 7049, "7049", nullptr, Answer::Cancel, false, false},
    {"frame close", 7049, "7049", nullptr, Answer::FrameClose, false, false},
    {"time-out", 7049, "7049", nullptr, Answer::TimeOut, false, false},
    {"zero, empty Ok", 0, "", nullptr, Answer::Ok, true, false},
    {"zero, cancel", 0, "55", nullptr, Answer::Cancel, true, false},
    {"zero, time-out", 0, "", nullptr, Answer::TimeOut, true, false},
    {"zero, frame close", 0, "", nullptr, Answer::FrameClose, true, false},
    {"pasted garbage", 7049, "", "7049abc", Answer::Ok, false, true},
    {"pasted garbage, zero", 0, "", " 0", Answer::Ok, false, true},
    {"pasted long zeros", 7049, "", "0000000000000000007049", Answer::Ok, true, false},
    {"pasted 16 digits", 1234567890123456, "", "1234567890123456", Answer::Ok, false, true},
    {"pasted 15 digits", 123456789012345, "", "123456789012345", Answer::Ok, true, false},
};

}  // namespace

class GateTest : public PresetTest {
  protected:
    // Runs the gate; `answer` plays the operator once the window is up.
    bool runGate(const std::function<void(form21&)>& answer) {
        bool granted = false;
        // The zero-delay timer fires inside the event loop that AccessGate keeps while its window
        // is up, so answer acts on the open window, and granted is read only after AccessGate has
        // returned.
        QTimer::singleShot(0, [&] {
            // A failed ASSERT leaves only this lambda, so answer is then skipped.
            ASSERT_TRUE(form21::loaded());
            answer(form21::get());
        });
        Hooks.AccessGate("teste", [&] { granted = true; });
        return granted;
    }
};

TEST_F(GateTest, AnswersGrantOrRefuseAccess) {
    for (const GateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        AccessPassword = c.password;
        QString shownInField;
        const bool granted = runGate([&](form21& f) {
            QTest::keyClicks(f.Text1, QString::fromLatin1(c.typed));
            // Pasted cases are not held to the typed-digit check at the end, as their text did not
            // come through key clicks.
            if (c.pasted) {
                QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
                f.Text1->paste();
            }
            shownInField = f.Text1->text();
            switch (c.answer) {
                case Answer::Ok:
                    QTest::mouseClick(f.Command2, Qt::LeftButton);
                    break;
                case Answer::Enter:
                    QTest::keyClick(f.Text1, Qt::Key_Return);
                    break;
                case Answer::Cancel:
                    QTest::mouseClick(f.Command1, Qt::LeftButton);
                    break;
                case Answer::FrameClose:
                    f.close();
                    break;
                case Answer::TimeOut:
                    // Shortens Timer1 from its 60000 ms so the time-out comes within the test.
                    f.Timer1.setInterval(20);
                    f.Timer1.start();
                    break;
            }
        });
        EXPECT_EQ(granted, c.granted);
        EXPECT_EQ(Form28::loaded(), c.notice);
        EXPECT_FALSE(form21::loaded());
        // Typed non-digits must have been dropped: "7a-0 4,9." leaves "7049" in the field.
        if (!c.pasted) {
            QString digits = QString::fromLatin1(c.typed);
            digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
            EXPECT_EQ(shownInField, digits);
        }
        // Unloads the notice so the next case starts with none.
        Form28::unload();
    }
    // Across all cases no message box is shown; refusals use only the notice.
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(GateTest, WindowShowsXAndTheNoticeClosesItself) {
    AccessPassword = 7049;
    const bool granted = runGate([&](form21& f) {
        EXPECT_EQ(f.windowTitle(), "Digite Senha de Acesso");
        EXPECT_EQ(
            f.Text1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f.Text1),
            'X');
        EXPECT_TRUE(f.Timer1.isActive());
        EXPECT_EQ(f.Timer1.interval(), 60000);
        QTest::keyClicks(f.Text1, "1111");
        // Saves a picture of the window, and cutTexts must find no clipped text.
        testing_support::savePng(&f, "form21");
        EXPECT_EQ(testing_support::cutTexts(&f), "");
        // The keypad Enter key answers like Return, here with a wrong password.
        QTest::keyClick(f.Text1, Qt::Key_Enter);
    });
    EXPECT_FALSE(granted);
    ASSERT_TRUE(Form28::loaded());
    Form28& notice = Form28::get();
    EXPECT_EQ(notice.windowTitle(), "ZUNO  Acesso Negado");
    EXPECT_EQ(notice.Label1->text(), "Senha Incorreta !");
    testing_support::savePng(&notice, "Form28");
    EXPECT_EQ(testing_support::cutTexts(&notice), "");
    // The program goes on meanwhile; the notice goes by itself.
    EXPECT_TRUE(platform::WaitUntil([] { return !Form28::loaded(); }, std::chrono::seconds(5)));
}

// A second protected button while the window waits shares the one answer: the later
// handler acts first.
TEST_F(GateTest, NestedGatesEndWithOneAnswerLaterFirst) {
    AccessPassword = 7049;
    QStringList order;
    // The outer timer opens a second gate while the first window waits; its inner timer then fills
    // and confirms the one window, and both callbacks run, the second first.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            form21& f = form21::get();
            QTest::keyClicks(f.Text1, "7049");
            QTest::mouseClick(f.Command2, Qt::LeftButton);
        });
        Hooks.AccessGate("teste", [&] { order << "second"; });
    });
    Hooks.AccessGate("teste", [&] { order << "first"; });
    EXPECT_EQ(order, (QStringList{"second", "first"}));
}

// "Presets" of a slot: the gate, then the read-back of that slot's panel.
TEST_F(GateTest, PresetsButtonReadsTheSlotAfterTheRightPassword) {
    AccessPassword = 7049;
    InstalledModel[3] = TERMA;
    // The line answers with three values; the third, 1234, is what field 3 must show.
    FakeLine line({1800, 200, 1234});
    QTimer::singleShot(0, [] {
        form21& f = form21::get();
        QTest::keyClicks(f.Text1, "7049");
        QTest::keyClick(f.Text1, Qt::Key_Return);
    });
    // SelectedSlot is set to 5 before slot 3's button to show that the read-back leaves it as it
    // found it.
    SelectedSlot = 5;
    Hooks.PresetsButton(3);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(SelectedSlot, 5);  // as the read-back found it
    ASSERT_TRUE(form16::loaded());
    EXPECT_EQ(form16::get().Label14->text(), "3");
    EXPECT_EQ(form16::get().shown(3), "1234");

    // A wrong password for slot 4: Form10 stays unloaded, SelectedSlot is unchanged and the notice
    // stays up.
    QTimer::singleShot(0, [] {
        form21& f = form21::get();
        QTest::keyClicks(f.Text1, "7048");
        QTest::keyClick(f.Text1, Qt::Key_Return);
    });
    InstalledModel[4] = KVS;
    Hooks.PresetsButton(4);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(SelectedSlot, 5);
    EXPECT_FALSE(Form10::loaded());
    EXPECT_TRUE(Form28::loaded());
}
