// A host that knows the control only by its programmatic id: the library is found
// through the registry file of the prefix, never linked.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "platform/component.h"
#include "platform/form.h"

using platform::Control;
using platform::Status;

namespace {

// Programmatic id the host uses to find the control. Lookup ignores case, as the registry test
// shows.
const QString kProgId = QStringLiteral("VantaLEDCtl.VantaLed");

// An empty prefix of its own, nothing registered yet.
class FreshPrefix {
  public:
    // Points ZUNO_PREFIX at this object's empty temporary directory and restores the earlier value
    // on destruction. dir_ is declared first, so its path exists when the constructor body runs.
    FreshPrefix() : previous_(qgetenv("ZUNO_PREFIX")) {
        qputenv("ZUNO_PREFIX", dir_.path().toLocal8Bit());
    }
    ~FreshPrefix() { qputenv("ZUNO_PREFIX", previous_); }

  private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// SetUp registers the components found beside the executable into the fresh prefix. The prefix
// member is declared before the window, so it outlives every control.
class LedHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::registerComponentsBesideExecutable());
        window.resize(300, 100);
        window.show();
    }
    // Uses EXPECT rather than ASSERT so a failure still returns. The null result is then caught by
    // each caller's own ASSERT.
    std::unique_ptr<Control> create() {
        QString why;
        auto c = platform::CreateObject(kProgId, &window, &why);
        EXPECT_TRUE(c) << why.toStdString();
        return c;
    }
    FreshPrefix prefix;
    QWidget window;
};

// Turns a ComError thrown by the call into its status. A call that returns normally gives
// Status::Ok.
Status statusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::ComError& e) {
        return e.status();
    }
    return Status::Ok;
}

// ---- A host that lets the control go from inside the control's own events ----------

// A form holding one LED panel, as the display windows do.
class LedForm : public platform::SingleForm<LedForm> {
  public:
    std::unique_ptr<Control> Led1;

  private:
    friend class platform::SingleForm<LedForm>;
    LedForm() { resize(300, 100); }
    // Creates the LED with the form as parent when the form loads. A failed creation leaves Led1
    // null, which the test later asserts on.
    void Form_Load() override {
        Led1 = platform::CreateObject(kProgId, this);
        if (Led1) Led1->widget()->setGeometry(10, 10, 155, 46);
    }
};

// What the user does to raise the event; stops as soon as the control is gone.
void raise(int dispid, const QPointer<QWidget>& w, Control* led) {
    // The sink may destroy the widget partway through a gesture. Each later step checks the
    // QPointer first and stops once the widget is gone.
    auto alive = [&] { return !w.isNull(); };
    switch (dispid) {
        case platform::DISPID_MOUSEDOWN:
            QTest::mousePress(w, Qt::LeftButton);
            break;
        case platform::DISPID_MOUSEUP:
        case platform::DISPID_CLICK:
            QTest::mousePress(w, Qt::LeftButton);
            if (alive()) QTest::mouseRelease(w, Qt::LeftButton);
            break;
        case platform::DISPID_DBLCLICK:
            QTest::mousePress(w, Qt::LeftButton);
            if (alive()) QTest::mouseRelease(w, Qt::LeftButton);
            if (alive()) QTest::mouseDClick(w, Qt::LeftButton);
            if (alive()) QTest::mouseRelease(w, Qt::LeftButton);
            break;
        case platform::DISPID_MOUSEMOVE:
            QTest::mousePress(w, Qt::RightButton);
            if (alive()) QTest::mouseMove(w, QPoint(20, 20));
            if (alive()) QTest::mouseRelease(w, Qt::RightButton);
            break;
        case platform::DISPID_KEYDOWN:
        case platform::DISPID_KEYPRESS:
        case platform::DISPID_KEYUP:
            QTest::keyPress(w, Qt::Key_A);
            if (alive()) QTest::keyRelease(w, Qt::Key_A);
            break;
        case platform::DISPID_TEXT:  // a property change, not an event
            // Setting Text raises a property-change notice rather than an event; the second sink
            // below handles it.
            led->put(platform::DISPID_TEXT, "gone");
            break;
    }
}

}  // namespace

// Run under the address sanitizer: a host that unloads the form, drops the control or
// deletes the window from inside any event (or a property change) leaves nothing behind
// that the control touches afterwards.
TEST(LedHostLeaving, FromInsideTheControlsOwnEvents) {
    FreshPrefix prefix;
    ASSERT_TRUE(platform::registerComponentsBesideExecutable());
    const int dispids[] = {
        platform::DISPID_CLICK,     platform::DISPID_DBLCLICK, platform::DISPID_MOUSEDOWN,
        platform::DISPID_MOUSEMOVE, platform::DISPID_MOUSEUP,  platform::DISPID_KEYDOWN,
        platform::DISPID_KEYPRESS,  platform::DISPID_KEYUP,    platform::DISPID_TEXT};
    enum class Way { UnloadTheForm, DropTheControl, DeleteTheWindow };
    // Each of the three ways of leaving is tried in every event and in the property change, 27
    // runs in all.
    for (Way way : {Way::UnloadTheForm, Way::DropTheControl, Way::DeleteTheWindow}) {
        for (int dispid : dispids) {
            SCOPED_TRACE(testing::Message() << "way " << int(way) << ", dispid " << dispid);
            std::unique_ptr<Control> held;
            QWidget* window = nullptr;
            Control* led = nullptr;
            // The form way uses the singleton form's LED. The other ways give the control a bare
            // window and hold its Control in the test.
            if (way == Way::UnloadTheForm) {
                LedForm::get().show();
                led = LedForm::get().Led1.get();
            } else {
                window = new QWidget;
                window->resize(300, 100);
                held = platform::CreateObject(kProgId, window);
                led = held.get();
                window->show();
            }
            ASSERT_TRUE(led);
            // Guarded pointers let the checks see whether the widget and its top-level window were
            // destroyed.
            QPointer<QWidget> w = led->widget();
            QPointer<QWidget> owner = w->window();
            int seen = 0;
            // Counts the calls. Each sink acts only while seen is zero, so leaving happens once
            // even if more events follow.
            auto leave = [&, way] {
                ++seen;
                if (way == Way::UnloadTheForm)
                    LedForm::unload();
                else if (way == Way::DropTheControl)
                    held.reset();
                else
                    delete window;
            };
            // The first sink receives events by dispid; the second receives property-change names
            // and reacts only in the Text run.
            led->setEventSink(
                [&, dispid](int id, QVariantList&) {
                    if (id == dispid && !seen) leave();
                },
                [&, dispid](const QString&) {
                    if (dispid == platform::DISPID_TEXT && !seen) leave();
                });
            raise(dispid, w, led);
            EXPECT_EQ(seen, 1);
            // Runs pending deferred deletions, so a widget scheduled for deletion is gone before
            // the checks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(w.isNull());
            // The top-level window survives only when just the control was dropped.
            EXPECT_EQ(owner.isNull(), way != Way::DropTheControl);
            EXPECT_EQ(LedForm::loaded(), false);
            if (way == Way::DeleteTheWindow) {
                // With its window deleted, the held Control remains but reports no widget.
                EXPECT_EQ(held->widget(), nullptr);
                held.reset();
            }
            // Deletes the window left behind in the drop case.
            if (owner) delete owner.data();
        }
    }
}

// A designer finds the property page in the class description and edits the selected
// controls through it.
TEST_F(LedHost, ThePropertyPageComesWithTheClassDescription) {
    auto led = create();
    ASSERT_TRUE(led);
    QStringList changed;
    led->setEventSink({}, [&](const QString& name) { changed.append(name); });
    // Lower-case input is stored in upper case, as the page shows "R 2.55".
    led->put(platform::DISPID_TEXT, "r 2.55");
    const platform::ClassDesc& d = led->description();
    ASSERT_TRUE(d.propertyPage);
    // The page comes from the class description's factory, with no site given.
    platform::IPropertyPage* page = d.propertyPage(nullptr);
    ASSERT_TRUE(page);
    QWidget* sheet = page->widget();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Properties");
    auto* text = sheet->findChild<QLineEdit*>();
    ASSERT_TRUE(text);

    // Selecting the LED loads its text and leaves the page clean. Typing marks it dirty, and apply
    // writes "R 2.550", which raises a second Text change.
    page->setObjects({led->widget()});
    EXPECT_EQ(text->text(), "R 2.55");
    EXPECT_FALSE(page->isDirty());
    text->setFocus();
    QTest::keyClicks(text, "0");
    EXPECT_TRUE(page->isDirty());
    page->apply();
    EXPECT_FALSE(page->isDirty());
    EXPECT_EQ(led->get(platform::DISPID_TEXT).toString(), "R 2.550");
    EXPECT_EQ(changed, (QStringList{"Text", "Text"}));

    // Nothing selected, a widget of another kind, a control whose window went: nothing
    // is shown and applying changes nothing.
    QLabel stranger;
    // With no LED selected the page shows empty text. Typing and applying then leave the control's
    // text at "R 2.550".
    for (const QList<QWidget*>& none :
         {QList<QWidget*>{}, QList<QWidget*>{nullptr}, QList<QWidget*>{&stranger}}) {
        page->setObjects(none);
        EXPECT_EQ(text->text(), "");
        QTest::keyClicks(text, "9");
        page->apply();
    }
    EXPECT_EQ(led->get(platform::DISPID_TEXT).toString(), "R 2.550");
    page->release();
}

// The host lays its windows out in twips with the same rounding the control uses.
TEST_F(LedHost, HostAndControlTurnTwipsIntoTheSamePixels) {
    auto led = create();
    ASSERT_TRUE(led);
    QWidget probe(&window);
    // Each size goes through both paths, including 7 and 8 twips near a rounding step. Width must
    // match, and the fixed 683-twip height must give the same pixels as platform::px.
    for (int twips : {683, 1508, 1500, 2407, 7, 8}) {
        SCOPED_TRACE(twips);
        platform::setTwipsGeometry(&probe, 0, 0, twips, twips);
        led->setExtent({twips, 683});
        EXPECT_EQ(led->widget()->width(), probe.width());
        EXPECT_EQ(led->widget()->height(), platform::px(683));
        EXPECT_EQ(probe.height(), probe.width());
    }
}

TEST(LedRegistry, TheProgrammaticIdLeadsToTheLibraryBesideTheExecutable) {
    FreshPrefix prefix;
    QWidget window;
    QString why;
    // In an empty prefix, creation fails and the reason says the id is not registered.
    EXPECT_FALSE(platform::CreateObject(kProgId, &window, &why));
    EXPECT_TRUE(why.contains("not registered")) << why.toStdString();

    ASSERT_TRUE(platform::registerComponentsBesideExecutable());
    // A lower-case id finds the registered class, which reports the id in its stored case.
    const auto reg = platform::lookupClass("vantaledctl.vantaled");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->progId, kProgId);
    EXPECT_EQ(QFileInfo(reg->library).fileName(), "libvantaled.so.1");
    EXPECT_TRUE(platform::CreateObject(kProgId, &window));

    // The library's own entry points: unregistering removes the id again.
    QLibrary lib(reg->library);
    // The library's own unregister entry point is resolved by name and called directly.
    auto unregister =
        reinterpret_cast<platform::DllUnregisterServerFn>(lib.resolve("DllUnregisterServer"));
    ASSERT_TRUE(unregister);
    EXPECT_EQ(Status(unregister()), Status::Ok);
    EXPECT_FALSE(platform::lookupClass(kProgId));
    EXPECT_FALSE(platform::CreateObject(kProgId, &window));
}

TEST_F(LedHost, SetsTextThroughItsDispatchIdAndHearsAClick) {
    auto led = create();
    ASSERT_TRUE(led);
    QList<int> events;
    QStringList changed;
    led->setEventSink([&](int dispid, QVariantList& args) { events.append(dispid); },
                      [&](const QString& name) { changed.append(name); });
    led->widget()->setGeometry(10, 10, 155, 46);
    led->put(platform::DISPID_TEXT, "r 2.55");
    EXPECT_EQ(led->get(platform::DISPID_TEXT).toString(), "R 2.55");
    EXPECT_EQ(changed, QStringList{"Text"});
    EXPECT_EQ(led->widget()->parentWidget(), &window);

    QTest::mouseClick(led->widget(), Qt::LeftButton);
    EXPECT_EQ(events, (QList<int>{platform::DISPID_MOUSEDOWN, platform::DISPID_MOUSEUP,
                                  platform::DISPID_CLICK}));
}

TEST_F(LedHost, ReadsTheDescriptionOfTheClass) {
    auto led = create();
    ASSERT_TRUE(led);
    const platform::ClassDesc& d = led->description();
    EXPECT_STREQ(d.typeLibrary, "VantaLEDCtl");
    EXPECT_STREQ(d.typeLibraryHelp, "Vanta Software LED Control");
    EXPECT_STREQ(d.className, "VantaLed");
    EXPECT_STREQ(d.interfaceName, "_VantaLed");
    EXPECT_STREQ(d.eventInterfaceName, "__VantaLed");
    EXPECT_STREQ(d.description, "Emulates a Light Emitting Diode display");
    EXPECT_STREQ(d.productName, "Vanta Software LED Control");
    EXPECT_EQ(QList<int>(std::begin(d.version), std::end(d.version)), (QList<int>{1, 0, 0, 0}));

    QStringList members;
    for (const auto& m : d.members) members << QString("%1 %2").arg(m.name).arg(int(m.kind));
    EXPECT_EQ(members, (QStringList{"Text 1", "AutoResize 1", "AboutBox 2", "Refresh 2",
                                    "MousePointer 0", "MousePointer 1", "Text 0", "AutoResize 0",
                                    "LEDColour 0", "LEDColour 1", "Version 2"}));
    // The first four members carry the fixed negative dispids checked here.
    EXPECT_EQ(d.members[0].dispid, -517);
    EXPECT_EQ(d.members[1].dispid, -500);
    EXPECT_EQ(d.members[2].dispid, -552);
    EXPECT_EQ(d.members[3].dispid, -550);
    EXPECT_STREQ(d.members[8].help, "LED/LCD colour");

    QStringList events;
    for (const auto& e : d.events)
        events << QString("%1 %2 %3").arg(e.name).arg(e.dispid).arg(e.params.size());
    EXPECT_EQ(events, (QStringList{"DblClick -601 0", "Click -600 0", "KeyUp -604 2",
                                   "KeyPress -603 1", "KeyDown -602 2", "MouseDown -605 4",
                                   "MouseMove -606 4", "MouseUp -607 4"}));
    EXPECT_STREQ(d.events[1].help, "Control was clicked");

    // The lower-case name finds the Version method, and invoking it returns the version text.
    const auto version = led->dispIdOf("version");
    ASSERT_TRUE(version);
    EXPECT_EQ(led->invoke(*version).toString(), "LED OCX v1.0.0");
}

TEST_F(LedHost, RefusesAColourOutsideAByteWithAnOverflow) {
    auto led = create();
    ASSERT_TRUE(led);
    const int colour = *led->dispIdOf("LEDColour");
    // Values outside 0–255 throw Overflow and keep the previous colour of 2. An unknown dispid
    // throws MemberNotFound.
    led->put(colour, 2);
    EXPECT_EQ(statusOf([&] { led->put(colour, 256); }), Status::Overflow);
    EXPECT_EQ(statusOf([&] { led->put(colour, -1); }), Status::Overflow);
    EXPECT_EQ(led->get(colour).toInt(), 2);
    EXPECT_EQ(statusOf([&] { led->put(-9999, 1); }), Status::MemberNotFound);
}

TEST_F(LedHost, SavedPropertiesAndSize) {
    auto led = create();
    ASSERT_TRUE(led);
    // Saved names are matched regardless of case. writeProperties gives back only Text and
    // AutoResize, with their stored names.
    EXPECT_EQ(led->readProperties({{"text", "r 2.55"}, {"AUTORESIZE", true}, {"LEDColour", 1}}),
              Status::Ok);
    EXPECT_EQ(led->writeProperties(),
              (platform::PropertyBag{{"Text", "r 2.55"}, {"AutoResize", true}}));
    // With AutoResize on, the requested width of 1500 twips becomes 2400 to fit "R 2.55", which is
    // 160 by 46 pixels.
    led->setExtent({1500, 690});
    EXPECT_EQ(led->extent(), QSize(2400, 683));  // fitted to "R 2.55"
    EXPECT_EQ(led->widget()->size(), QSize(160, 46));
}

TEST_F(LedHost, TheControlGoesWithItsOwner) {
    // Destroying the Control destroys the widget.
    auto led = create();
    ASSERT_TRUE(led);
    QPointer<QWidget> w = led->widget();
    led.reset();
    EXPECT_TRUE(w.isNull());

    // The window may go first; the Control then reports the object gone.
    auto* other = new QWidget;
    QString why;
    auto orphan = platform::CreateObject(kProgId, other, &why);
    ASSERT_TRUE(orphan);
    delete other;
    EXPECT_EQ(orphan->widget(), nullptr);
    EXPECT_EQ(statusOf([&] { orphan->put(platform::DISPID_TEXT, "x"); }), Status::ObjectGone);
    orphan.reset();

    // A host may drop the control from inside one of its events.
    auto dropped = create();
    ASSERT_TRUE(dropped);
    w = dropped->widget();
    // Dropping the Control from inside its own Click leaves the widget to be deleted with the
    // posted deferred deletions.
    dropped->setEventSink([&](int dispid, QVariantList&) {
        if (dispid == platform::DISPID_CLICK) dropped.reset();
    });
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_FALSE(dropped);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(LedHost, TheLibraryCanBeUnloadedOnlyWhenNoInstanceLives) {
    // SetUp has already registered the class, so the lookup finds the library. DllCanUnloadNow
    // answers False while an instance lives and Ok once it is gone.
    QLibrary lib(platform::lookupClass(kProgId)->library);
    auto canUnload = reinterpret_cast<platform::DllCanUnloadNowFn>(lib.resolve("DllCanUnloadNow"));
    ASSERT_TRUE(canUnload);
    auto led = create();
    EXPECT_EQ(Status(canUnload()), Status::False);
    led.reset();
    EXPECT_EQ(Status(canUnload()), Status::Ok);
}
