// The main window's rows against zuno-sim, beside the display windows they summarise.
#include <QApplication>

#include "fixture.h"

using namespace ZUNO1;
using displays::DisplayWindow;
using testing_support::settle;
using testing_support::waitFor;

class GlanceTest : public DisplayTest {
  protected:
    // Six models at slots 1..6, cycles running at 1, 3 and 6.
    Form1& start() {
        writeConfig(configText({KVS, PRXT, GZO1, TERMA, GZO2, RT58HW}));
        sim = std::make_unique<testing_support::SimProcess>(
            platform::comDevice(1),
            QStringList{"--slot", "1=KVS", "--slot", "2=PRX-T", "--slot", "3=GZO1", "--slot",
                        "4=TERMA", "--slot", "5=GZO2", "--slot", "6=RT-58HW", "--phase-seconds",
                        "120", "--trace"});
        EXPECT_TRUE(sim->ready());
        for (int slot : {1, 3, 6}) sim->command(QStringLiteral("start %1").arg(slot));
        Form1& main = Form1::get();
        EXPECT_TRUE(main.Comm1.PortOpen());
        main.show();
        return main;
    }
    void TearDown() override {
        DisplayTest::TearDown();
        sim.reset();
    }
    std::unique_ptr<testing_support::SimProcess> sim;
};

// Every row, held still, reads as its model's display window does for the same slot:
// state and phase in its words, the chamber's temperature and its pressure as shown there.
TEST_F(GlanceTest, EachRowReadsAsItsDisplayWindow) {
    Form1& main = start();
    const auto answered = [&](int slot) {
        return main.RowState[slot - 1]->text() == "Operando" ||
               main.RowState[slot - 1]->text() == "Parado";
    };
    ASSERT_TRUE(waitFor(
        [&] {
            for (int slot = 1; slot <= 6; ++slot)
                if (!answered(slot)) return false;
            return main.RowState[0]->text() == "Operando" &&
                   main.RowState[2]->text() == "Operando" &&
                   main.RowState[5]->text() == "Operando" && !main.RowPhase[0]->text().isEmpty();
        },
        20000))
        << testing_support::savePng(&main, "Form1-rows-unanswered").toStdString();
    main.Timer1.stop();  // no more replies: rows and windows read the same table
    settle(300);
    testing_support::savePng(&main, "Form1-rows");
    EXPECT_EQ(testing_support::cutTexts(&main), "");

    struct Case {
        int slot;
        const char* temperature;  // the field of the window
        const char* pressure;     // empty: none
        const char* suffix;       // what the row adds to the field's text
    };
    const Case cases[] = {
        {1, "Label4", "Label2", ""}, {2, "Label4", "Label2", ""}, {3, "Label5", "Label2", ""},
        {4, "Label4", "", ""},       {5, "Label5", "Label2", ""}, {6, "Led1(0)", "Led1(6)", " %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        main.estadoButton(c.slot)->click();
        DisplayWindow* w = displays::Display(int(InstalledModel[c.slot]));
        ASSERT_TRUE(w->isVisible());
        w->Timer1.stop();
        w->Timer1_Timer();
        const std::size_t i = std::size_t(c.slot - 1);
        EXPECT_EQ(main.RowState[i]->text(), w->Label28->text());
        EXPECT_EQ(main.RowPhase[i]->text(), w->Label26->text().trimmed());
        EXPECT_EQ(main.RowTemp[i]->text(), w->shown(c.temperature) + " °C");
        const QString pressure = *c.pressure ? w->shown(c.pressure) + c.suffix : QString();
        EXPECT_EQ(main.RowPressure[i]->text(), c.slot == 6 ? "UR " + pressure : pressure);
        for (QLabel* cell : {main.RowState[i], main.RowPhase[i], main.RowTemp[i],
                             main.RowPressure[i], main.RowFile[i]}) {
            EXPECT_EQ(cell->accessibleName(), cell->text());
            EXPECT_TRUE(cell->accessibleDescription().contains(
                QStringLiteral(" do controlador %1 (").arg(c.slot)))
                << cell->accessibleDescription().toStdString();
        }
    }
}

// A display window opens clear of the main window's buttons and of the windows opened
// before it; one the operator moved stays where he left it when its row is pressed again.
TEST_F(GlanceTest, DisplayWindowsOpenClearOfTheMainWindowsButtons) {
    Form1& main = start();
    QRect buttons;
    for (int slot = 1; slot <= 6; ++slot)
        for (QWidget* b : {static_cast<QWidget*>(main.presetsButton(slot)),
                           static_cast<QWidget*>(main.estadoButton(slot))})
            buttons |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    QList<QRect> opened;
    for (int slot = 1; slot <= 6; ++slot) {
        SCOPED_TRACE(slot);
        main.estadoButton(slot)->click();
        DisplayWindow* w = displays::Display(int(InstalledModel[slot]));
        ASSERT_TRUE(w->isVisible());
        const QRect r = w->frameGeometry();
        EXPECT_FALSE(r.intersects(buttons)) << r.x() << "," << r.y();
        for (const QRect& before : opened) EXPECT_NE(r.topLeft(), before.topLeft());
        opened << r;
    }
    DisplayWindow* kvs = displays::Display(int(KVS));
    kvs->move(40, 50);
    main.estadoButton(1)->click();
    EXPECT_EQ(kvs->pos(), QPoint(40, 50));
}
