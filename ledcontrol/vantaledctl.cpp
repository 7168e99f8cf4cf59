/*
 * Publishes the LED widget to a component host. Constant tables describe its members, events,
 * colour constants and class, and a factory pairs each new widget with a VantaLedObject that the
 * host talks to. The object reaches the widget through a guarded pointer and routes property
 * reads, writes and method calls by dispid. Before the widget's own setters apply their checks, it
 * converts host values with toWhole and toBoolean. A shared counter rises with each object and
 * each server lock and falls on release or unlock. The host must end an object through release,
 * because its destructor is private.
 */
#include "ledcontrol/vantaledctl.h"

#include <QPointer>
#include <atomic>
#include <cmath>

#include "ledcontrol/propertypage1.h"
#include "ledcontrol/vantaled.h"

namespace vantaled {

using platform::MemberKind;
using platform::Status;

namespace {

// Text, AutoResize, LEDColour and MousePointer each have separate get and put entries sharing one
// dispid, while AboutBox, Refresh and Version are methods; get also answers Version.
constexpr platform::MemberDesc kMembers[] = {
    {"Text", MemberKind::PropertyPut, platform::DISPID_TEXT, "String", "LED Display Text"},
    {"AutoResize", MemberKind::PropertyPut, platform::DISPID_AUTOSIZE, "Boolean",
     "Determines whether the control resizes itself to exactly fit its contents"},
    {"AboutBox", MemberKind::Method, platform::DISPID_ABOUTBOX, "", "Display About Box"},
    {"Refresh", MemberKind::Method, platform::DISPID_REFRESH, "",
     "Forces a complete repaint of control"},
    {"MousePointer", MemberKind::PropertyGet, platform::DISPID_MOUSEPOINTER, "Integer",
     "Returns/sets the type of mouse pointer displayed when over part of an object."},
    {"MousePointer", MemberKind::PropertyPut, platform::DISPID_MOUSEPOINTER, "Integer",
     "Returns/sets the type of mouse pointer displayed when over part of an object."},
    {"Text", MemberKind::PropertyGet, platform::DISPID_TEXT, "String", "LED Display Text"},
    {"AutoResize", MemberKind::PropertyGet, platform::DISPID_AUTOSIZE, "Boolean",
     "Determines whether the control resizes itself to exactly fit its contents"},
    {"LEDColour", MemberKind::PropertyGet, DISPID_LEDCOLOUR, "LEDColourConstants",
     "LED/LCD colour"},
    {"LEDColour", MemberKind::PropertyPut, DISPID_LEDCOLOUR, "LEDColourConstants",
     "LED/LCD colour"},
    {"Version", MemberKind::Method, DISPID_VERSION, "String", "Returns version information string"},
};

constexpr platform::ParamDesc kKeyParams[] = {{"KeyCode", "Integer"}, {"Shift", "Integer"}};
constexpr platform::ParamDesc kKeyPressParams[] = {{"KeyAscii", "Integer"}};
constexpr platform::ParamDesc kMouseParams[] = {
    {"Button", "Integer"}, {"Shift", "Integer"}, {"x", "Single"}, {"Y", "Single"}};

constexpr platform::EventDesc kEvents[] = {
    {"DblClick", platform::DISPID_DBLCLICK, {}, "Control was double clicked"},
    {"Click", platform::DISPID_CLICK, {}, "Control was clicked"},
    {"KeyUp", platform::DISPID_KEYUP, kKeyParams, ""},
    {"KeyPress", platform::DISPID_KEYPRESS, kKeyPressParams, ""},
    {"KeyDown", platform::DISPID_KEYDOWN, kKeyParams, ""},
    {"MouseDown", platform::DISPID_MOUSEDOWN, kMouseParams, ""},
    {"MouseMove", platform::DISPID_MOUSEMOVE, kMouseParams, ""},
    {"MouseUp", platform::DISPID_MOUSEUP, kMouseParams, ""},
};

constexpr platform::ConstantDesc kColours[] = {{"GreenLED", GreenLED}, {"OrangeLED", OrangeLED}};

// Bundles the tables above with the identifiers, the version numbers and newPropertyPage.
const platform::ClassDesc kClass = {
    "VantaLEDCtl",   "Vanta Software LED Control",
    "VantaLed",      kProgId,
    kClassId,        "_VantaLed",
    kMembers,        "__VantaLed",
    kEvents,         "LEDColourConstants",
    kColours,        "Emulates a Light Emitting Diode display",
    kProductName,    {kVersionMajor, kVersionMinor, kVersionRevision, 0},
    newPropertyPage,
};

// Counts live wrappers plus outstanding lockServer(true) calls; it is atomic so concurrent changes
// are not lost.
std::atomic<int> live{0};

// One control as a host sees it. The widget may go first (destroyed with its parent).
class VantaLedObject final : public platform::IControl {
  public:
    explicit VantaLedObject(VantaLed* led) : led_(led) { objectCreated(); }

    // Null once the widget has been destroyed, for example together with its parent.
    QWidget* widget() override { return led_.data(); }

    // Each member first checks that the widget still exists; an unknown dispid, such as a method
    // like AboutBox, gives MemberNotFound.
    Status get(int dispid, QVariant& value) override {
        if (!led_) return Status::ObjectGone;
        switch (dispid) {
            case platform::DISPID_TEXT:
                value = led_->Text();
                return Status::Ok;
            case platform::DISPID_AUTOSIZE:
                value = led_->AutoResize();
                return Status::Ok;
            case DISPID_LEDCOLOUR:
                value = led_->LEDColour();
                return Status::Ok;
            case platform::DISPID_MOUSEPOINTER:
                // Wrapped as qint16 so the host receives the declared Integer type rather than a
                // plain int.
                value = QVariant::fromValue<qint16>(led_->MousePointer());
                return Status::Ok;
            case DISPID_VERSION:
                value = VantaLed::Version();
                return Status::Ok;
        }
        return Status::MemberNotFound;
    }

    Status put(int dispid, const QVariant& value) override {
        if (!led_) return Status::ObjectGone;
        switch (dispid) {
            case platform::DISPID_TEXT:
                // An empty QVariant is accepted and becomes an empty string; any other value must
                // convert to text, or TypeMismatch is returned and the text stays unchanged.
                if (value.isValid() && !value.canConvert<QString>()) return Status::TypeMismatch;
                led_->setText(value.toString());
                return Status::Ok;
            case platform::DISPID_AUTOSIZE: {
                bool on = false;
                if (Status s = toBoolean(value, on); s != Status::Ok) return s;
                led_->setAutoResize(on);
                return Status::Ok;
            }
            case DISPID_LEDCOLOUR: {
                // The halved limits keep the bound convertible back to qint64: INT64_MAX/2 becomes
                // the double 2^62, whereas INT64_MAX itself would round up to 2^63 and overflow
                // the cast in toWhole.
                qint64 c = 0;
                // The byte's range is checked by the property itself.
                if (Status s = toWhole(value, INT64_MIN / 2, INT64_MAX / 2, c); s != Status::Ok)
                    return s;
                return led_->setLEDColour(c);
            }
            case platform::DISPID_MOUSEPOINTER: {
                qint64 code = 0;
                // The code is first held to the 16-bit range, so 40000 gives Overflow here before
                // setMousePointer checks whether it names a shape.
                if (Status s = toWhole(value, INT16_MIN, INT16_MAX, code); s != Status::Ok)
                    return s;
                return led_->setMousePointer(int(code));
            }
        }
        return Status::MemberNotFound;
    }

    // The object may be released while AboutBox runs; nothing here is touched after.
    Status invoke(int dispid, QVariantList& args, QVariant& result) override {
        VantaLed* led = led_.data();
        if (!led) return Status::ObjectGone;
        // Every method takes no arguments; a non-empty list gives BadArgCount before anything
        // runs.
        switch (dispid) {
            case platform::DISPID_ABOUTBOX:
                if (!args.isEmpty()) return Status::BadArgCount;
                led->AboutBox();
                return Status::Ok;
            case platform::DISPID_REFRESH:
                if (!args.isEmpty()) return Status::BadArgCount;
                led->Refresh();
                return Status::Ok;
            case DISPID_VERSION:
                if (!args.isEmpty()) return Status::BadArgCount;
                result = VantaLed::Version();
                return Status::Ok;
        }
        return Status::MemberNotFound;
    }

    // Ignored when the widget is gone; otherwise the new pair replaces any earlier handlers.
    void advise(platform::EventHandler events, platform::PropertyChangedHandler changes) override {
        if (!led_) return;
        led_->setEventHandler(std::move(events));
        led_->setPropertyChangedHandler(std::move(changes));
    }

    Status readProperties(const platform::PropertyBag& bag) override {
        return led_ ? led_->ReadProperties(bag) : Status::ObjectGone;
    }

    platform::PropertyBag writeProperties() override {
        return led_ ? led_->WriteProperties() : platform::PropertyBag{};
    }

    QSize extent() override { return led_ ? led_->extent() : QSize(); }

    void setExtent(QSize twips) override {
        if (led_) led_->setExtent(twips);
    }

    // A widget inside one of its own handlers goes once that handler has returned.
    void release() override {
        // The handlers are cleared first, so nothing the widget does while being destroyed or
        // awaiting deleteLater reaches the host.
        if (VantaLed* led = led_.data()) {
            led->setEventHandler({});
            led->setPropertyChangedHandler({});
            // Deleting a widget that is still inside one of its own handlers would remove it under
            // that frame; hiding it and deferring the deletion to the event loop avoids that.
            if (led->busy()) {
                led->hide();
                led->deleteLater();
            } else {
                delete led;
            }
        }
        delete this;
    }

  private:
    ~VantaLedObject() { objectDestroyed(); }
    QPointer<VantaLed> led_;
};

class Factory final : public platform::IClassFactory {
  public:
    Status createInstance(QWidget* parent, platform::IControl** instance) override {
        // A null out-pointer gives Failed and nothing is created; otherwise the host holds the
        // wrapper until it calls release.
        if (!instance) return Status::Failed;
        *instance = new VantaLedObject(new VantaLed(parent));
        return Status::Ok;
    }
    const platform::ClassDesc& describe() override { return kClass; }
    // A lock counts in live just like an object, so every lockServer(true) must be matched by a
    // lockServer(false).
    void lockServer(bool lock) override {
        if (lock)
            objectCreated();
        else
            objectDestroyed();
    }
};

}  // namespace

// Rounds half to even under the default rounding mode, so 2.5 gives 2, 3.5 gives 4 and the text "
// 7.6 " gives 8. True counts as -1 and false as 0. Non-numeric text, or a value with no double
// conversion, gives TypeMismatch. Infinity, NaN or a rounded result outside lo..hi gives Overflow.
Status toWhole(const QVariant& v, qint64 lo, qint64 hi, qint64& out) {
    bool ok = false;
    double d = 0;
    if (v.typeId() == QMetaType::Bool) {
        d = v.toBool() ? -1 : 0;
        ok = true;
    } else if (v.typeId() == QMetaType::QString) {
        d = v.toString().trimmed().toDouble(&ok);
    } else if (v.canConvert<double>()) {
        d = v.toDouble(&ok);
    }
    if (!ok || !std::isfinite(d)) return ok ? Status::Overflow : Status::TypeMismatch;
    d = std::nearbyint(d);
    if (d < double(lo) || d > double(hi)) return Status::Overflow;
    out = qint64(d);
    return Status::Ok;
}

// Strings are trimmed first, so " TRUE " is true; any other string must parse as a number, and
// "0.0" gives false. Values that are neither strings nor booleans must convert to double, and any
// nonzero value is true.
Status toBoolean(const QVariant& v, bool& out) {
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool();
        return Status::Ok;
    }
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            out = true;
        else if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            out = false;
        else {
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok) return Status::TypeMismatch;
            out = d != 0;
        }
        return Status::Ok;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return Status::TypeMismatch;
    out = d != 0;
    return Status::Ok;
}

QString versionNumber() {
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

const platform::ClassDesc& classDesc() {
    return kClass;
}

platform::IClassFactory& classFactory() {
    static Factory factory;
    return factory;
}

// Zero means no wrapper and no server lock is held.
int liveObjects() {
    return live.load();
}
void objectCreated() {
    ++live;
}
void objectDestroyed() {
    --live;
}

}  // namespace vantaled
