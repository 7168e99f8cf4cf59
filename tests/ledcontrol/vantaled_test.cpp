// The control from inside: what it paints (pixel by pixel against the strips), when it
// paints, its size rule, its properties and saved form, its dialogs.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <climits>
#include <memory>

#include "ledcontrol/fdlgabout.h"
#include "ledcontrol/glyphs.h"
#include "ledcontrol/propertypage1.h"
#include "ledcontrol/vantaled.h"
#include "ledcontrol/vantaledctl.h"
#include "testsupport.h"

using namespace vantaled;
using platform::Status;

namespace {

// Left edge and width in the strips, as documented for hosts and artists.
struct Place {
    char ch;
    int left;
    int width;
};
const Place kPlaces[] = {
    {'A', 0, 35},    {'B', 35, 35},   {'C', 70, 35},   {'D', 105, 35},  {'E', 140, 35},
    {'F', 175, 35},  {'G', 210, 35},  {'H', 245, 35},  {'I', 280, 30},  {'J', 310, 35},
    {'K', 345, 30},  {'L', 375, 35},  {'M', 410, 35},  {'N', 445, 35},  {'O', 480, 35},
    {'P', 515, 35},  {'Q', 550, 35},  {'R', 585, 35},  {'S', 620, 35},  {'T', 655, 30},
    {'U', 685, 35},  {'V', 720, 30},  {'W', 750, 50},  {'X', 800, 30},  {'Y', 830, 30},
    {'Z', 860, 30},  {'1', 890, 10},  {'2', 900, 30},  {'3', 930, 30},  {'4', 960, 30},
    {'5', 990, 30},  {'6', 1020, 30}, {'7', 1050, 30}, {'8', 1080, 30}, {'9', 1110, 30},
    {'.', 1140, 10}, {'-', 1150, 25}, {'0', 480, 35},
};

const Place* placeOf(QChar ch) {
    for (const Place& p : kPlaces)
        if (p.ch == ch) return &p;
    return nullptr;
}

QImage rgb(const QImage& img) {
    return img.convertToFormat(QImage::Format_RGB32);
}
QImage shown(VantaLed& led) {
    return rgb(led.grab().toImage());
}
QImage strip(LedColour c) {
    return rgb(makeGlyphStrip(c));
}

// The panel a text must give: unlit columns across the surface, each known character
// from its documented place at (x, 5), a space as four blank strip columns at (x, 0),
// one more blank strip column at the end.
QImage expectedPanel(const QString& text, LedColour colour, int width) {
    const QImage src = strip(colour);
    const QImage blank = rgb(makeBlankColumn());
    QImage out(width, 46, QImage::Format_RGB32);
    QPainter p(&out);
    for (int x = 0; x <= width; x += 5) p.drawImage(x, 0, blank);
    int x = 0;
    for (QChar ch : text) {
        if (x > width) break;
        if (ch == ' ') {
            for (int i = 0; i < 4; ++i, x += 5) p.drawImage(x, 0, src, 0, 0, 5, 36);
        } else if (const Place* pl = placeOf(ch)) {
            p.drawImage(x, 5, src, pl->left, 0, pl->width, 36);
            x += pl->width;
        }
    }
    p.drawImage(x, 0, src, 0, 0, 5, 36);
    return out;
}

// A window holding one control, shown so that resizes and paints happen as for a host.
struct Host {
    QWidget window;
    VantaLed* led;
    explicit Host(int widthPx = 155) {
        window.resize(400, 120);
        led = new VantaLed(&window);
        led->setGeometry(10, 10, widthPx, 46);
        window.show();
    }
};

bool isLit(QRgb c) {
    return qGreen(c) > 120 || qRed(c) > 120;
}

}  // namespace

// Checks the strip sizes against fixed figures, then every entry of kPlaces against charMap. The
// green strip is 1180 pixels wide and the orange one 1200; the blank column is a full panel height
// of 46, unlike the 36-row strips.
TEST(VantaLedStrips, SizesAndTheDocumentedPlaces) {
    EXPECT_EQ(makeGlyphStrip(LedColour::Green).size(), QSize(1180, 36));
    EXPECT_EQ(makeGlyphStrip(LedColour::Orange).size(), QSize(1200, 36));
    EXPECT_EQ(makeBlankColumn().size(), QSize(5, 46));
    VantaLed led;
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(std::string(1, p.ch));
        // charMap returns the place as a left edge and a width; each character in the table must
        // give exactly the documented pair.
        EXPECT_EQ(led.charMap(QChar(p.ch)).left, p.left);
        EXPECT_EQ(led.charMap(QChar(p.ch)).width, p.width);
    }
    // A width of 0 marks a character with no place; lowercase 'a' gets none, so charMap does not
    // capitalise.
    EXPECT_EQ(led.charMap(QChar(',')).width, 0);
    EXPECT_EQ(led.charMap(QChar('a')).width, 0);
}

// Reading the dots back out of the strips gives the font at the documented places, in
// both colours; every character's first column is unlit like the blank column, so that
// copies from column 0 and characters at (x, 5) sit seamlessly on the background.
TEST(VantaLedStrips, HoldTheFontAsLitDotsOnAnUnlitGrid) {
    // Only rows 5 to 40 of the blank column are compared with character columns, because
    // characters are drawn at y 5 and are 36 rows tall.
    const QImage blank = rgb(makeBlankColumn());
    for (LedColour colour : {LedColour::Green, LedColour::Orange}) {
        const QImage s = strip(colour);
        for (const Glyph& g : glyphFont()) {
            SCOPED_TRACE(std::string(1, g.ch));
            const Place* pl = placeOf(QChar(g.ch));
            ASSERT_NE(pl, nullptr);
            ASSERT_EQ(g.width(), pl->width);
            // A character's first 5-pixel column must match the unlit grid, so neighbouring
            // characters join without a seam.
            EXPECT_EQ(s.copy(pl->left, 0, 5, 36), blank.copy(0, 5, 5, 36));
            for (int row = 0; row < kGlyphRows; ++row) {
                QString read;
                for (int col = 0; col < g.columns(); ++col)
                    read += isLit(s.pixel(pl->left + (col + 1) * 5 + 2, row * 5 + 2)) ? '#' : '.';
                EXPECT_EQ(read, QString::fromLatin1(g.rows[row])) << "row " << row;
            }
        }
        // Strip column 0 must equal the blank column's top 36 rows, since spaces and the trailing
        // column are copied from there at y 0.
        EXPECT_EQ(s.copy(0, 0, 5, 36), blank.copy(0, 0, 5, 36));
    }
    // No two characters look alike.
    const auto font = glyphFont();
    for (size_t i = 0; i < font.size(); ++i)
        for (size_t j = i + 1; j < font.size(); ++j) {
            // Two glyphs can only match if they have the same number of columns; rows are then
            // compared as C strings until one differs.
            bool same = font[i].columns() == font[j].columns();
            for (int r = 0; same && r < kGlyphRows; ++r)
                same = qstrcmp(font[i].rows[r], font[j].rows[r]) == 0;
            EXPECT_FALSE(same) << font[i].ch << " and " << font[j].ch;
        }
}

// One rendering case: the text set, whether fitting is on, the raw colour value, and what Text()
// reads back after painting.
struct DrawCase {
    const char* text;
    bool autoResize;
    int colour;
    const char* readBack;
    int widthTwips;  // the control's width afterwards
};

TEST(VantaLed, PaintsTextsFromTheStripsAndFitsThem) {
    // Fitted widths add up the documented widths plus the 5-pixel trailing column, times 15. For
    // "R 2.55" that is 35+20+30+10+30+30+5 = 160 pixels = 2400 twips. For "" it is only the
    // trailing column: 5 px = 75 twips.
    const DrawCase cases[] = {
        {"R 2.55", true, 1, "R 2.55", 2400},
        {"10.5", true, 1, "10.5", (10 + 35 + 10 + 30 + 5) * 15},  // "0" is the "O" image
        {"vanta led", true, 1, "VANTA LED", (35 * 6 + 30 * 2 + 20 + 5) * 15},
        {"2,5", true, 1, "2,5", (30 + 30 + 5) * 15},  // the comma takes no room
        {"", true, 1, "", 75},
        {"-12.3 W", true, 2, "-12.3 W", (25 + 10 + 30 + 10 + 30 + 20 + 50 + 5) * 15},
        {"25.3", false, 0, "25.3", 155 * 15},
        {"VANTA SOFTWARE", false, 1, "VANTA SOFTWARE", 155 * 15},  // cut off at the edge
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new Host for each case, so no text, colour or size carries over from the last one.
        Host host;
        VantaLed& led = *host.led;
        ASSERT_EQ(led.setLEDColour(c.colour), Status::Ok);
        led.setAutoResize(c.autoResize);
        led.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(led.Text(), QString::fromLatin1(c.readBack));
        // The extent is in twips, 15 per pixel, and its height is always 683 whatever the text.
        EXPECT_EQ(led.extent(), QSize(c.widthTwips, 683));
        EXPECT_EQ(led.size(), QSize(c.widthTwips / 15, 46));
        if (c.autoResize) {
            EXPECT_EQ(led.fittedWidth(), c.widthTwips);
        }
        const LedColour colour = c.colour == 2 ? LedColour::Orange : LedColour::Green;
        // The whole grabbed widget must match the model pixel for pixel, at the widget's own
        // width. For unfitted cases that cuts the text at 155 px.
        EXPECT_EQ(shown(led), expectedPanel(led.Text(), colour, led.width()));
    }
}

// Only "a" to "z" have capitals of their own here: a letter whose capital is in the strips
// ("ı" and "ſ" are "I" and "S" in upper case) has no glyph and is skipped like any other.
TEST(VantaLed, CapitalisesOnlyAToZ) {
    // Each case gives the text, the expected read-back, and the fitted width in pixels. A
    // character without a glyph adds nothing, so "ı" alone is just the 5-pixel trailing column.
    // "ıſ 1" is space 20 + '1' 10 + 5 = 35.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"ı", "ı", 5},        {"ſ", "ſ", 5}, {"ıſ 1", "ıſ 1", 20 + 10 + 5},
        {"µ5", "µ5", 30 + 5}, {"é", "é", 5}, {"abz", "ABZ", 35 + 35 + 30 + 5},
    };
    for (auto [text, readBack, widthPx] : cases) {
        SCOPED_TRACE(text);
        Host host;
        VantaLed& led = *host.led;
        led.setAutoResize(true);
        led.setText(QString::fromUtf8(text));
        EXPECT_EQ(led.Text(), QString::fromUtf8(readBack));
        EXPECT_EQ(led.extent(), QSize(widthPx * 15, 683));
        EXPECT_EQ(shown(led),
                  expectedPanel(QString::fromUtf8(readBack), LedColour::Green, widthPx));
    }
}

// A fitted panel is never wider than 4096 pixels (61 440 twips), however long the text and
// whatever width the host asks for; the text is cut off at that edge.
TEST(VantaLed, FittingStopsAtTheWidestPanel) {
    // 4096 pixels is 61 440 twips at 15 twips per pixel.
    constexpr int kWidest = 4096;
    // At 50 pixels per 'W', 3 000 000 letters come to 150 000 000 pixels, or 2.25e9 twips, which
    // is more than 2^31.
    for (int n : {20000, 3000000}) {  // the second would pass 2^31 twips
        SCOPED_TRACE(n);
        Host host;
        VantaLed& led = *host.led;
        led.setAutoResize(true);
        led.setText(QString(n, 'W'));
        EXPECT_EQ(led.extent(), QSize(kWidest * 15, 683));
        EXPECT_EQ(led.fittedWidth(), kWidest * 15);
        EXPECT_EQ(led.size(), QSize(kWidest, 46));
        // The backing image is capped too, not just the widget's geometry.
        EXPECT_EQ(led.image().size(), QSize(kWidest, 46));
        EXPECT_EQ(shown(led), expectedPanel(led.Text(), LedColour::Green, kWidest));
        // Only the first length is saved as a picture; the two panels look the same.
        if (n == 20000) testing_support::savePng(&led, "ledcontrol_widest");
    }
    Host host;
    VantaLed& led = *host.led;
    // Each pair is a requested extent and the width that must result. INT_MAX and one twip over
    // the limit both clamp to 61 440; a negative width becomes 0.
    const std::pair<QSize, int> asked[] = {
        {{INT_MAX, 683}, kWidest * 15},
        {{kWidest * 15 + 1, 683}, kWidest * 15},
        {{-30, 683}, 0},
    };
    for (auto [twips, width] : asked) {
        led.setExtent(twips);
        EXPECT_EQ(led.extent(), QSize(width, 683));
        // The pixel width must always be the twip width divided by 15 with nothing left over.
        EXPECT_EQ(led.width() * 15, width);
    }
    // A pixel resize past the limit is clamped the same way as a twip extent, and the backing
    // image follows.
    led.resize(100000, 46);  // in pixels
    EXPECT_EQ(led.extent(), QSize(kWidest * 15, 683));
    EXPECT_EQ(led.image().width(), kWidest);
}

// Any byte value other than 2 gives green, including 3 and 255; LEDColour() still reads back the
// raw value.
TEST(VantaLed, ColoursZeroAndOneAreGreenTwoIsOrange) {
    const std::pair<int, LedColour> cases[] = {{0, LedColour::Green},
                                               {1, LedColour::Green},
                                               {2, LedColour::Orange},
                                               {3, LedColour::Green},
                                               {255, LedColour::Green}};
    for (auto [value, colour] : cases) {
        SCOPED_TRACE(value);
        Host host;
        host.led->setText("A8");
        ASSERT_EQ(host.led->setLEDColour(value), Status::Ok);
        EXPECT_EQ(host.led->LEDColour(), value);
        const QImage s = strip(colour);
        // "A" sits at x 0, y 5 and comes from strip column 0. "8" follows at x 35 and comes from
        // its place at 1080, 30 wide.
        EXPECT_EQ(shown(*host.led).copy(0, 5, 35, 36), s.copy(0, 0, 35, 36));
        EXPECT_EQ(shown(*host.led).copy(35, 5, 30, 36), s.copy(1080, 0, 30, 36));
    }
}

// drawCount counts full panel paints; each step below says whether a setter must repaint.
TEST(VantaLed, RepaintsOnlyWhenItMust) {
    Host host;
    VantaLed& led = *host.led;
    int n = led.drawCount();
    led.setText("25.3");
    EXPECT_EQ(led.drawCount(), ++n);
    // Setting the same text again does not paint.
    led.setText("25.3");
    EXPECT_EQ(led.drawCount(), n);
    led.setText("abc");
    // The two lowercase calls together add exactly one paint, though the text is kept as "ABC"
    // after the first.
    led.setText("abc");  // stored as "ABC" by the first paint
    EXPECT_EQ(led.drawCount(), ++n);
    // Setting a colour always repaints, even when the value is unchanged.
    ASSERT_EQ(led.setLEDColour(led.LEDColour()), Status::Ok);
    EXPECT_EQ(led.drawCount(), ++n);
    // Turning fitting off neither resizes nor repaints.
    led.setAutoResize(false);
    EXPECT_EQ(led.drawCount(), n);
    led.setAutoResize(true);  // fits: one paint, the control's own resize adds none
    EXPECT_EQ(led.drawCount(), ++n);
    // Refresh adds no paint in this state.
    led.Refresh();
    EXPECT_EQ(led.drawCount(), n);
}

TEST(VantaLed, HeightStaysAt683Twips) {
    Host host;
    VantaLed& led = *host.led;
    int n = led.drawCount();
    // The width request is kept, but the height is forced to 683 twips; one paint follows.
    led.setExtent({2000, 690});
    EXPECT_EQ(led.extent(), QSize(2000, 683));
    EXPECT_EQ(led.height(), 46);
    EXPECT_EQ(led.drawCount(), ++n);

    led.resize(120, 60);  // in pixels
    // 120 pixels become 1800 twips; the 60-pixel height is ignored.
    EXPECT_EQ(led.extent(), QSize(1800, 683));
    EXPECT_EQ(led.size(), QSize(120, 46));
    EXPECT_EQ(led.drawCount(), ++n);

    // Even a pixel height below 46 is put back to 46.
    led.resize(120, 45);  // 683 twips cut down to whole pixels
    EXPECT_EQ(led.height(), 46);
    EXPECT_EQ(led.extent().height(), 683);
}

// No Host here. The window is not shown until after the properties are read, so the control has
// had no resize yet.
TEST(VantaLed, NothingIsPaintedBeforeTheFirstResize) {
    QWidget window;
    auto* led = new VantaLed(&window);
    EXPECT_EQ(led->ReadProperties({{"Text", "abc"}, {"AutoResize", true}}), Status::Ok);
    EXPECT_EQ(led->drawCount(), 0);
    // Before the first paint, the text is kept exactly as read, still lowercase.
    EXPECT_EQ(led->Text(), "abc");
    window.show();
    EXPECT_EQ(led->drawCount(), 1);
    EXPECT_EQ(led->Text(), "ABC");
    // After showing, fitting gives three 35-pixel letters plus 5 = 110 pixels = 1650 twips.
    EXPECT_EQ(led->extent(), QSize((35 * 3 + 5) * 15, 683));
}

TEST(VantaLed, LedColourOutsideAByteIsAnOverflow) {
    Host host;
    VantaLed& led = *host.led;
    ASSERT_EQ(led.setLEDColour(2), Status::Ok);
    const int n = led.drawCount();
    // Values outside 0 to 255 are refused with Overflow. The old colour stays and no paint
    // happens, as the checks below confirm.
    EXPECT_EQ(led.setLEDColour(256), Status::Overflow);
    EXPECT_EQ(led.setLEDColour(-1), Status::Overflow);
    EXPECT_EQ(led.LEDColour(), 2);
    EXPECT_EQ(led.drawCount(), n);
}

TEST(VantaLed, ValuesThroughTheDispatchInterface) {
    QWidget window;
    platform::IControl* obj = nullptr;
    // The control is made through its class factory and reached only through the generic dispatch
    // wrapper, as a host would reach it.
    ASSERT_EQ(classFactory().createInstance(&window, &obj), Status::Ok);
    platform::Control led(obj, classFactory().describe());
    // One put: the member, the value offered, the status expected, and the value read back after
    // it. After a refused put the read-back is the last accepted value.
    struct Put {
        int dispid;
        QVariant value;
        Status status;
        QVariant readBack;
    };
    const Put cases[] = {
        {DISPID_LEDCOLOUR, 2.5, Status::Ok, 2},  // halves to even
        {DISPID_LEDCOLOUR, "255", Status::Ok, 255},
        {DISPID_LEDCOLOUR, 255.5, Status::Overflow, 255},
        {DISPID_LEDCOLOUR, "orange", Status::TypeMismatch, 255},
        {platform::DISPID_AUTOSIZE, "True", Status::Ok, true},
        {platform::DISPID_AUTOSIZE, 0, Status::Ok, false},
        {platform::DISPID_AUTOSIZE, "maybe", Status::TypeMismatch, false},
        {platform::DISPID_MOUSEPOINTER, 11, Status::Ok, 11},
        {platform::DISPID_MOUSEPOINTER, 50, Status::InvalidValue, 11},
        {platform::DISPID_MOUSEPOINTER, 40000, Status::Overflow, 11},
        {platform::DISPID_TEXT, 253, Status::Ok, "253"},
        {DISPID_VERSION, "x", Status::MemberNotFound, "LED OCX v1.0.0"},
    };
    for (const Put& c : cases) {
        SCOPED_TRACE(c.dispid);
        Status got = Status::Ok;
        // A failed put throws ComError; its status is what the case checks, and Ok stands for no
        // throw.
        try {
            led.put(c.dispid, c.value);
        } catch (const platform::ComError& e) {
            got = e.status();
        }
        EXPECT_EQ(got, c.status);
        EXPECT_EQ(led.get(c.dispid).toString(), c.readBack.toString());
    }
    // MousePointer 11, the last value accepted, is shown as the wait cursor.
    EXPECT_EQ(led.widget()->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(led.invoke(DISPID_VERSION).toString(), "LED OCX v1.0.0");
    // Refresh takes no arguments, so invoking it with one throws.
    EXPECT_THROW(led.invoke(platform::DISPID_REFRESH, {1}), platform::ComError);
    EXPECT_THROW(led.get(12345), platform::ComError);
}

TEST(VantaLed, SavedFormRoundTrips) {
    // Each case gives a property bag to read, the bag WriteProperties must give, and the status
    // ReadProperties must return.
    struct Case {
        platform::PropertyBag read;
        platform::PropertyBag written;
        Status status;
    };
    const Case cases[] = {
        {{}, {}, Status::Ok},  // all defaults: nothing written, LEDColour read as 1
        {{{"text", "R 2.55"}, {"AUTORESIZE", true}},
         {{"Text", "R 2.55"}, {"AutoResize", true}},
         Status::Ok},
        {{{"LEDColour", 0}}, {{"LEDColour", 0}}, Status::Ok},
        {{{"LEDColour", 2}, {"MousePointer", 3}, {"Text", "Vanta Software"}},
         {{"LEDColour", 2}, {"MousePointer", 3}},
         Status::Ok},
        {{{"LEDColour", 300}, {"Text", "x"}}, {{"Text", "x"}}, Status::Overflow},
    };
    for (const Case& c : cases) {
        VantaLed led;
        EXPECT_EQ(led.ReadProperties(c.read), c.status);
        EXPECT_EQ(led.WriteProperties(), c.written);
        VantaLed again;
        // Reading a written bag back must give Ok and write out the same bag again.
        EXPECT_EQ(again.ReadProperties(led.WriteProperties()), Status::Ok);
        EXPECT_EQ(again.WriteProperties(), c.written);
    }
    // A newly placed control: the text and no fitting, LEDColour 0 (green) written.
    VantaLed placed;
    EXPECT_EQ(placed.Text(), "Vanta Software");
    EXPECT_FALSE(placed.AutoResize());
    // A newly built control writes LEDColour 0, while a bag without LEDColour reads as 1; both are
    // green.
    EXPECT_EQ(placed.WriteProperties(), (platform::PropertyBag{{"LEDColour", 0}}));
    // The pointer applies at once.
    VantaLed pointer;
    // Reading MousePointer 2 sets the cross cursor at once, with no paint or show needed.
    pointer.ReadProperties({{"MousePointer", 2}});
    EXPECT_EQ(pointer.cursor().shape(), Qt::CrossCursor);
}

TEST(VantaLed, AccessibleNameIsTheShownText) {
    Host host;
    host.led->setText("r 2.55");
    // The same interface object is queried again after the text changes, so the name follows the
    // current text, capitalised.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(host.led);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "R 2.55");
    host.led->setText("10.5");
    EXPECT_EQ(a->text(QAccessible::Name), "10.5");
}

TEST(VantaLed, EventsPassTheirValuesOn) {
    Host host;
    VantaLed& led = *host.led;
    QList<std::pair<int, QVariantList>> got;
    // The handler gets the member id and the argument list by reference. It notes both and then
    // clears them, as a host may.
    led.setEventHandler([&](int dispid, QVariantList& args) {
        got.append({dispid, args});
        for (QVariant& v : args) v = QVariant();  // the host may change them
    });
    // A Shift click at (7, 9) must give MouseDown, MouseUp and Click, in that order.
    QTest::mouseClick(&led, Qt::LeftButton, Qt::ShiftModifier, QPoint(7, 9));
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].first, platform::DISPID_MOUSEDOWN);
    // MouseDown carries button and shift as 16-bit integers and x, y as floats, in widget pixels.
    EXPECT_EQ(got[0].second,
              (QVariantList{QVariant::fromValue<qint16>(1), QVariant::fromValue<qint16>(1),
                            QVariant::fromValue<float>(7), QVariant::fromValue<float>(9)}));
    EXPECT_EQ(got[1].first, platform::DISPID_MOUSEUP);
    EXPECT_EQ(got[2].first, platform::DISPID_CLICK);
    EXPECT_TRUE(got[2].second.isEmpty());

    // A double click as the window system delivers it: press, release, double-click
    // press, release.
    got.clear();
    QTest::mouseClick(&led, Qt::LeftButton, {}, QPoint(3, 3));
    // In the id list below, only the double-click press adds an event, DblClick, with no MouseDown
    // or Click of its own.
    QTest::mouseDClick(&led, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&led, Qt::LeftButton, {}, QPoint(3, 3));
    QList<int> ids;
    for (auto& e : got) ids.append(e.first);
    // The first press clicks, the second double-clicks: one Click, then one DblClick.
    EXPECT_EQ(ids, (QList<int>{platform::DISPID_MOUSEDOWN, platform::DISPID_MOUSEUP,
                               platform::DISPID_CLICK, platform::DISPID_DBLCLICK,
                               platform::DISPID_MOUSEUP}));

    got.clear();
    // The control must have focus to receive the keys.
    led.setFocus();
    QTest::keyClick(&led, Qt::Key_A);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].first, platform::DISPID_KEYDOWN);
    // KeyDown carries the key code (65 for A), while KeyPress carries the typed character:
    // lowercase 'a', with no Shift held.
    EXPECT_EQ(got[0].second.value(0).toInt(), 65);
    EXPECT_EQ(got[1].first, platform::DISPID_KEYPRESS);
    EXPECT_EQ(got[1].second.value(0).toInt(), 'a');
    EXPECT_EQ(got[2].first, platform::DISPID_KEYUP);
}

// Closes each modal window as it comes up and notes its title and text.
class ModalCloser {
  public:
    // Polls every 10 ms. A modal dialog runs its own event loop, so the timer still fires while
    // the code under test is blocked waiting on the dialog.
    ModalCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            QString text = w->windowTitle();
            // Message boxes add their text and About dialogs add their title label, so checks can
            // tell which dialog came up.
            if (auto* box = qobject_cast<QMessageBox*>(w)) text += " | " + box->text();
            if (auto* about = qobject_cast<fdlgAbout*>(w)) text += " | " + about->lblTitle->text();
            seen.append(text);
            w->close();
        });
        timer_.start();
    }
    QStringList seen;

  private:
    // A member, so polling stops when the closer goes out of scope at the end of a test.
    QTimer timer_;
};

TEST(fdlgAbout, MemoryFiguresInK) {
    const QByteArray meminfo =
        "MemTotal:       16318412 kB\nMemFree:         1000 kB\nMemAvailable:   12000000 kB\n"
        "Buffers:          2048 kB\nSwapTotal:       2097148 kB\nSwapFree:        2097000 kB\n";
    // parseMemInfo reads meminfo text; memoryText shows the kB figures with a "k" suffix.
    const auto m = parseMemInfo(meminfo, nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(memoryText(*m),
              "Physical RAM:  16318412k ( 12000000k available)\n"
              "Swapfile:  2097148k ( 2097000k available)");
    // Without an estimate of available memory the free memory stands in.
    QByteArray old = meminfo;
    old.replace("MemAvailable:   12000000 kB\n", "");
    // Without MemAvailable, MemFree is used instead, converted to bytes: 1000 kB gives 1 024 000.
    EXPECT_EQ(parseMemInfo(old, nullptr)->availPhys, 1000u * 1024);
    QString why;
    // Text with too few fields fails and fills in the reason.
    EXPECT_FALSE(parseMemInfo("MemTotal: 1 kB\n", &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(fdlgAbout, ShowsProductVersionAndMemory) {
    fdlgAbout about;
    EXPECT_EQ(about.windowTitle(), "About Vanta Software LED Control");
    EXPECT_EQ(about.lblAbout->toolTip(), about.windowTitle());
    EXPECT_EQ(about.lblTitle->text(), "Vanta Software LED Control Version Number 1.0.0");
    EXPECT_TRUE(about.lblAbout->text().startsWith("Physical RAM:  "));
    // The memory lines are followed by a blank line in the label.
    EXPECT_TRUE(about.lblAbout->text().contains("k available)\n\n"));
    EXPECT_EQ(about.cmdOK->text(), "OK");
    EXPECT_EQ(about.cmdOK->toolTip(), "Press to continue");
    about.show();
    testing_support::savePng(&about, "ledcontrol_about");
}

TEST(fdlgAbout, AFailureIsShownInAWarningBox) {
    ModalCloser closer;
    // The bad meminfo path makes the warning box appear while the dialog is being built, so the
    // closer must exist beforehand.
    fdlgAbout about(nullptr, "/nonexistent/meminfo");
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_TRUE(closer.seen[0].startsWith("Vanta Software LED Control | "));
    EXPECT_FALSE(about.lblAbout->text().contains("Physical RAM"));
}

TEST(fdlgAbout, AboutBoxIsModalAndUnloadedAfterwards) {
    Host host;
    ModalCloser closer;
    // AboutBox returns only once its modal dialog has been closed.
    host.led->AboutBox();
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(closer.seen[0],
              "About Vanta Software LED Control | Vanta Software LED Control "
              "Version Number 1.0.0");
    // The dialog is not left behind as a child of the control.
    EXPECT_TRUE(host.led->findChildren<fdlgAbout*>().isEmpty());
}

TEST(PropertyPage1, EditsTheFirstSelectedControl) {
    Host a, b;
    a.led->setText("one");
    b.led->setText("two");
    PropertyPage1 page;
    page.show();
    EXPECT_EQ(page.windowTitle(), "Properties");
    EXPECT_EQ(page.lblText->text(), "Text:");
    EXPECT_EQ(page.Picture1->size(), QSize(94, 84));
    // Two controls are selected, but only the first one's text fills the field.
    page.SelectionChanged({a.led, b.led});
    EXPECT_EQ(page.txtText->text(), "ONE");
    EXPECT_FALSE(page.Changed());
    page.txtText->setFocus();
    // The keys are added at the end of "ONE", and the page reports itself changed until
    // ApplyChanges runs.
    QTest::keyClicks(page.txtText, "-9");
    EXPECT_TRUE(page.Changed());
    page.ApplyChanges();
    EXPECT_EQ(a.led->Text(), "ONE-9");
    EXPECT_EQ(b.led->Text(), "TWO");
    EXPECT_FALSE(page.Changed());
    testing_support::savePng(&page, "ledcontrol_propertypage");

    // No control, or one that is gone: nothing to show, nothing to apply.
    for (const QList<VantaLed*>& none : {QList<VantaLed*>{}, QList<VantaLed*>{nullptr}}) {
        page.SelectionChanged(none);
        EXPECT_EQ(page.txtText->text(), "");
        QTest::keyClicks(page.txtText, "x");
        page.ApplyChanges();
        EXPECT_EQ(a.led->Text(), "ONE-9");
    }
    // A gone control ahead of a live one: the live one is the first selected.
    page.SelectionChanged({nullptr, b.led});
    EXPECT_EQ(page.txtText->text(), "TWO");
    // b is deleted after being selected; ApplyChanges runs anyway, and the test needs only that it
    // returns.
    delete b.led;
    page.txtText->setText("gone");
    page.ApplyChanges();

    ModalCloser closer;
    // Clicking the picture opens the About dialog, modally.
    QTest::mouseClick(page.Picture1, Qt::LeftButton);
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_TRUE(closer.seen[0].startsWith("About Vanta Software LED Control"));
}

// Panels as they are drawn, also saved for a person to look at:
// <build>/screenshots/ledcontrol_*.png
TEST(VantaLed, SavesPanels) {
    QWidget window;
    window.setStyleSheet("background: #d4d0c8");
    // Each panel: text, fitting, raw colour, and a fixed pixel width, where 0 means fitted.
    const std::tuple<const char*, bool, int, int> panels[] = {
        {"R 2.55", true, 1, 0},        {"25.3", false, 0, 155},
        {"100.0", false, 0, 155},      {"57", false, 0, 75},
        {"-12.5", true, 2, 0},         {"Vanta Software", true, 1, 0},
        {"ABCDEFGHIJKLM", true, 1, 0}, {"NOPQRSTUVWXYZ", true, 2, 0},
        {"0123456789.-", true, 1, 0},
    };
    QList<VantaLed*> leds;
    int y = 10;
    for (auto [text, fit, colour, width] : panels) {
        auto* led = new VantaLed(&window);
        // Fitted panels start at 100 pixels and the control resizes them itself.
        led->setGeometry(10, y, width ? width : 100, 46);
        led->setLEDColour(colour);
        led->setAutoResize(fit);
        led->setText(text);
        leds << led;
        y += 56;
    }
    window.resize(520, y);
    window.show();
    QCoreApplication::processEvents();
    // The saved picture, read back, is what the checks below use, so they see what a person would
    // see.
    const QImage saved(testing_support::savePng(&window, "ledcontrol_panels"));
    ASSERT_EQ(saved.size(), window.size());

    // Each panel lights dots of its own colour only; a fitted panel is as wide as its text.
    for (int i = 0; i < leds.size(); ++i) {
        const auto [text, fit, colour, width] = panels[i];
        SCOPED_TRACE(text);
        const QRect r = leds[i]->geometry();
        int green = 0, orange = 0, lastLit = -1;
        for (int py = r.top(); py <= r.bottom(); ++py)
            for (int px = r.left(); px <= r.right(); ++px) {
                const QColor c = saved.pixelColor(px, py);
                // Green counts when the green channel is strong and well above red; orange counts
                // when red is strong and well above green. The grey background passes neither
                // test.
                const bool g = c.green() > 150 && c.green() > c.red() + 30;
                const bool o = c.red() > 200 && c.red() > c.green() + 30;
                green += g;
                orange += o;
                // lastLit is the rightmost lit column measured from the panel's left edge.
                if (g || o) lastLit = std::max(lastLit, px - r.left());
            }
        // OrangeLED is compared with the raw colour value, so only colour 2 expects orange dots.
        EXPECT_GT(colour == OrangeLED ? orange : green, 100);
        EXPECT_EQ(colour == OrangeLED ? green : orange, 0);
        if (width) {
            EXPECT_EQ(r.width(), width);
        } else {
            // A fitted panel ends in the 5-pixel trailing column, so a lit dot must fall within 12
            // pixels of its right edge.
            EXPECT_GT(lastLit, r.width() - 12) << "fitted panel wider than its text";
        }
    }
    EXPECT_GT(leds[6]->width(), leds[0]->width());  // 13 letters against 6 characters

    QLabel strips;
    // The two strips are stacked 40 rows apart on a black 1200x80 image. The green strip is 1180
    // wide, so its last 20 columns stay black.
    QImage both(1200, 80, QImage::Format_RGB32);
    both.fill(Qt::black);
    QPainter p(&both);
    p.drawImage(0, 0, makeGlyphStrip(LedColour::Green));
    p.drawImage(0, 40, makeGlyphStrip(LedColour::Orange));
    p.end();
    strips.setPixmap(QPixmap::fromImage(both));
    strips.resize(both.size());
    testing_support::savePng(&strips, "ledcontrol_strips");
}
