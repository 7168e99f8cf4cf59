// What assistive technology reads from the display windows, and text that fits its control
// in the main window and every display window.
#include <QAccessible>
#include <QLocale>

#include "fixture.h"

using namespace ZUNO1;
using displays::DisplayWindow;

namespace {

// Each call gives every value of the slot a number that differs between step 0 and step 1, so a
// refresh after moving from one step to the other changes every shown text. Status is held at 1,
// and the phase is 1 + step.
void setLive(int slot, int step) {
    CycleStatus[slot] = 1;
    CyclePhase[slot] = Integer(1 + step);
    // The term from the pointer difference stays the same for each temperature, so between steps
    // each one moves by exactly 13. The pressures and the humidity move by 1.
    for (auto* t : {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6, &Temp7})
        (*t)[slot] = Integer(1211 + 13 * step + int(t - &Temp1));
    InnerPressure[slot] = 0.5 + step;
    OuterPressure[slot] = -0.78 + step;
    Humidity[slot] = 57 + step;
}

}  // namespace

TEST_F(DisplayTest, EveryValueReadsAsShownAndIsLabelledByItsCaption) {
    ASSERT_TRUE(ledRegistered);
    testing_support::ScopedLocale brazil(QLocale(QLocale::Portuguese, QLocale::Brazil));

    for (int model = 1; model <= 7; ++model) {
        setLive(3, 0);
        DisplayWindow& w = open(model, 3);
        SCOPED_TRACE(w.objectName().toStdString());
        QStringList before;
        // This is asserted, not just expected, because the second loop below matches values to
        // `before` by position and would index past its end if the count were wrong.
        ASSERT_EQ(w.values().size(), 3 + w.description().fields.size() - (model == RT58HW));
        for (const DisplayWindow::Value& v : w.values()) {
            const QString caption = v.caption->text();
            SCOPED_TRACE(caption.toStdString());
            ASSERT_TRUE(v.widget);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(v.widget);
            ASSERT_TRUE(a);
            // The role is checked for every value, so each one must read as static text whatever
            // widget shows it.
            EXPECT_EQ(a->role(), QAccessible::StaticText);  // read as text, LED panels too
            EXPECT_EQ(a->text(QAccessible::Name), v.shown);
            EXPECT_EQ(a->text(QAccessible::Description), caption);
            QStringList labels;
            // Only one label relation is allowed, and it must be the caption. A second relation or
            // a missing one both fail.
            for (const auto& [label, relation] : a->relations(QAccessible::Label))
                labels << label->text(QAccessible::Name);
            EXPECT_EQ(labels, QStringList{caption});
            before << v.shown;
        }

        // Every value changes and reads its new text.
        setLive(3, 1);
        // The timer slot is called directly, so the new values are taken at once rather than after
        // the timer fires.
        w.Timer1_Timer();
        int i = 0;
        for (const DisplayWindow::Value& v : w.values()) {
            SCOPED_TRACE(v.caption->text().toStdString());
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(v.widget);
            EXPECT_EQ(a->text(QAccessible::Name), v.shown);
            // These two stay the same across steps. One shows the slot number and the other shows
            // the running state, and setLive keeps the status at 1 for both steps.
            if (v.widget != w.Label1 && v.widget != w.Label28) {  // same slot, still running
                EXPECT_NE(v.shown, before[i]);
            }
            ++i;
        }
        // Unloading makes the next model's open() start from a freshly loaded window.
        displays::UnloadDisplay(model);
    }

    // The lot box is an input: named by its caption, its text is its value.
    DisplayWindow& washer = open(RT58HW, 3);
    washer.Text1->setText("AB12");
    QAccessibleInterface* lot = QAccessible::queryAccessibleInterface(washer.Text1);
    // The edit box's accessible name comes from the caption beside it, while its typed text is
    // reported as its value.
    EXPECT_EQ(lot->text(QAccessible::Name), "Lote Numero :");
    EXPECT_EQ(lot->text(QAccessible::Value), "AB12");
}

TEST_F(DisplayTest, NoTextIsCut) {
    testing_support::ScopedLocale brazil(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Main window: every model's name, the longest status and clock texts.
    writeConfig(configText({0, 1, 2, 3, 4, 5}));
    testing_support::PtyLink line(platform::comDevice(1));
    Form1& main = Form1::get();
    main.show();
    for (const std::array<int, 6>& models :
         {std::array{0, 0, 0, 0, 0, 0}, std::array{1, 2, 3, 4, 5, 6},
          std::array{7, 7, 7, 7, 7, 7}}) {
        for (int slot = 1; slot <= kSlots; ++slot) {
            InstalledModel[slot] = Integer(models[std::size_t(slot - 1)]);
            main.Label5[slot - 1]->setText("Off Line");
        }
        MontaControladores();
        main.Label7->setText("6  28/12/26  23:58");
        EXPECT_EQ(testing_support::cutTexts(&main), "") << "models " << models[0];
    }
    testing_support::savePng(&main, "Form1-texts");

    // Display windows at their widest texts.
    for (int model = 1; model <= 7; ++model) {
        setLive(2, 0);
        InnerPressure[2] = -0.88;
        OuterPressure[2] = -0.88;
        Humidity[2] = 100;
        for (auto* t : {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6, &Temp7}) (*t)[2] = 9999;
        DisplayWindow& w = open(model, 2);
        for (int phase = 0; phase < 14; ++phase) {
            CyclePhase[2] = Integer(phase);
            w.Timer1_Timer();
            EXPECT_EQ(testing_support::cutTexts(&w), "")
                << w.objectName().toStdString() << " phase " << phase;
        }
        displays::UnloadDisplay(model);
    }
}
