// The keyboard through the main window and the display windows: a key pressed or held
// to open a display never starts or aborts a cycle there.
#include <QKeyEvent>

#include "fixture.h"

using namespace ZUNO1;
using displays::DisplayWindow;
using testing_support::settle;

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

// Space on whatever holds the keyboard, as a press and a release (a held key over a
// remote desktop arrives as such pairs).
void space() {
    QWidget* w = focused();
    ASSERT_TRUE(w);
    QTest::keyClick(w, Qt::Key_Space);
    settle(20);
}

// A key event the system flags as a repeat of a key held down.
void repeated(QEvent::Type type) {
    QWidget* w = focused();
    ASSERT_TRUE(w);
    QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class KeysTest : public DisplayTest {
  protected:
    // The main window of six controllers on a line that stands in for them, in front.
    Form1& start() {
        writeConfig(configText({KVS, PRXT, GZO1, TERMA, GZO2, GZONEO}));
        port = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
        Form1& main = Form1::get();
        main.Timer1.stop();
        main.Timer2.stop();
        main.show();
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        return main;
    }
    // Tab from "Presets" to "Estado" of the slot.
    void tabToEstado(Form1& main, int slot) {
        main.presetsButton(slot)->setFocus();
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), main.estadoButton(slot));
    }
    // The frames the controllers received carried no command.
    static void noCommand(const FakeLine& line) {
        for (const FakeLine::Frame& f : line.frames) EXPECT_EQ(f.code, 0) << "slot " << f.slot;
    }
    std::unique_ptr<testing_support::PtyLink> port;
};

// Space on "Estado" opens the display with the keyboard on "Ok"; the same key again and
// again (held over a remote desktop) closes and opens it, and never commands the slot.
TEST_F(KeysTest, SpaceAfterSpaceNeverCommandsTheSlot) {
    Form1& main = start();
    FakeLine line;
    for (int slot = 1; slot <= kSlots; ++slot) {
        SCOPED_TRACE(slot);
        const int model = InstalledModel[slot];
        tabToEstado(main, slot);
        for (int n = 0; n < 3; ++n) {
            space();
            ASSERT_TRUE(displays::DisplayLoaded(model));
            DisplayWindow* w = displays::Display(model);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            EXPECT_EQ(focused(), w->Command1);
            space();  // "Ok"
            EXPECT_FALSE(displays::DisplayLoaded(model));
            // The window system gives the keyboard back to the main window, on "Estado".
            main.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
            EXPECT_EQ(focused(), main.estadoButton(slot));
        }
    }
    settle(30);
    noCommand(line);
}

// A key held down on "Estado": its repeats press nothing, its release opens the display
// once; repeats reaching a cycle button or "Aborta Ciclo" press nothing either.
TEST_F(KeysTest, RepeatsOfAHeldKeyPressNoButton) {
    Form1& main = start();
    FakeLine line;
    tabToEstado(main, 1);
    // Repeats alone: "Estado" is not pressed.
    for (int n = 0; n < 3; ++n) {
        repeated(QEvent::KeyPress);
        repeated(QEvent::KeyRelease);
    }
    settle(20);
    EXPECT_FALSE(displays::DisplayLoaded(KVS));

    QTest::keyPress(focused(), Qt::Key_Space);
    for (int n = 0; n < 3; ++n) {
        repeated(QEvent::KeyRelease);
        repeated(QEvent::KeyPress);
    }
    QTest::keyRelease(focused(), Qt::Key_Space);
    settle(20);
    ASSERT_TRUE(Form8::loaded());
    Form8& kvs = Form8::get();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&kvs));
    EXPECT_EQ(focused(), kvs.Command1);

    for (QPushButton* b :
         {kvs.button("Command2"), kvs.button("Command4"), kvs.button("Command6"), kvs.Command3}) {
        SCOPED_TRACE(b->text().toStdString());
        b->setFocus();
        for (int n = 0; n < 3; ++n) {
            repeated(QEvent::KeyPress);
            repeated(QEvent::KeyRelease);
        }
        settle(20);
    }
    noCommand(line);
    EXPECT_TRUE(dialogs->messages().isEmpty());
}
