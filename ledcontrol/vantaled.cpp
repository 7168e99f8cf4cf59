/*
 * The LED text control. Its text is uppercased and drawn into a persistent pixmap, image_, by
 * copying glyph slices from a shared strip at the offsets held in CharMap, and paintEvent shows
 * that pixmap. The size is held in twips in extent_ and turned into pixels. The height is always
 * forced to kHeightTwips, and with AutoResize the width is fitted to the text up to
 * kMaxWidthPixels. Properties are saved to and loaded from a PropertyBag, keeping only non-default
 * values. Mouse and key input, property changes and Qt events reach host code through callHost,
 * which reports whether the control survived the call.
 */
#include "ledcontrol/vantaled.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "ledcontrol/fdlgabout.h"
#include "ledcontrol/glyphs.h"
#include "ledcontrol/vantaledctl.h"
#include "platform/form.h"

namespace vantaled {

using platform::px;
using platform::twips;

namespace {

// The widest extent allowed in twips, for setExtent's clamp.
constexpr int kMaxWidthTwips = VantaLed::kMaxWidthPixels * platform::kTwipsPerPixel;

// Pointer codes of the host platform (0 = default) to shapes; 4 and 99 have no shape
// of their own here and show the arrow.
std::optional<Qt::CursorShape> cursorOf(int code) {
    switch (code) {
        case 1:
            return Qt::ArrowCursor;
        case 2:
            return Qt::CrossCursor;
        case 3:
            return Qt::IBeamCursor;
        case 4:
            return Qt::ArrowCursor;
        case 5:
            return Qt::SizeAllCursor;
        case 6:
            return Qt::SizeBDiagCursor;
        case 7:
            return Qt::SizeVerCursor;
        case 8:
            return Qt::SizeFDiagCursor;
        case 9:
            return Qt::SizeHorCursor;
        case 10:
            return Qt::UpArrowCursor;
        case 11:
            return Qt::WaitCursor;
        case 12:
            return Qt::ForbiddenCursor;
        case 13:
            return Qt::BusyCursor;
        case 14:
            return Qt::WhatsThisCursor;
        case 15:
            return Qt::SizeAllCursor;
        case 99:
            return Qt::ArrowCursor;
    }
    // Code 0 and any unlisted code give no shape, and showPointer then falls back to the widget's
    // default cursor.
    return std::nullopt;
}

// Shift 1, Ctrl 2, Alt 4.
int16_t shiftState(Qt::KeyboardModifiers m) {
    // Bits are combined: Ctrl with Shift gives 3, and all three give 7.
    return int16_t((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                   (m & Qt::AltModifier ? 4 : 0));
}

// Virtual key codes: letters and digits are their capital ASCII codes.
int16_t keyCode(int key) {
    // Qt's key values for A to Z and 0 to 9 equal their uppercase ASCII codes, so they pass
    // through unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return int16_t(key);
    // F1 gives 0x70 and F12 gives 0x7B, counting up from F1.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return int16_t(0x70 + key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Tab:
            return 0x09;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Shift:
            return 0x10;
        case Qt::Key_Control:
            return 0x11;
        case Qt::Key_Alt:
            return 0x12;
        case Qt::Key_Pause:
            return 0x13;
        case Qt::Key_CapsLock:
            return 0x14;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0xBD;
        case Qt::Key_Period:
            return 0xBE;
        case Qt::Key_Comma:
            return 0xBC;
    }
    // Keys not listed give 0.
    return 0;
}

bool isSmallLetter(QChar c) {
    return c >= u'a' && c <= u'z';
}

// "a" to "z" only: other letters' capitals ("ı" is "I") have no glyph of their own.
// Shares the data when nothing changes.
QString upper(const QString& s) {
    const auto first = std::find_if(s.begin(), s.end(), isSmallLetter);
    // No small letter means no copy: the original string is returned.
    if (first == s.end()) return s;
    QString out = s;
    // Starts at the first small letter found, so "Abc-1" becomes "ABC-1" with the earlier
    // characters untouched.
    for (auto i = out.begin() + (first - s.begin()); i != out.end(); ++i)
        if (isSmallLetter(*i)) *i = QChar(i->unicode() - 'a' + 'A');
    return out;
}

// Names match without regard to case, so "text" finds "Text". If two keys differ only in case, the
// first in the bag's order wins.
const QVariant* findProperty(const platform::PropertyBag& bag, const char* name) {
    for (auto it = bag.constBegin(); it != bag.constEnd(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &it.value();
    return nullptr;
}

}  // namespace

namespace {

// Read as a line of text, not as an empty pane; its name is the text shown.
QAccessibleInterface* accessibleLed(const QString& key, QObject* object) {
    // Only VantaLed widgets are answered, and returning nullptr for any other object leaves it to
    // other factories.
    if (object->isWidgetType() && key == QLatin1String(VantaLed::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
    return nullptr;
}

// In place while the library is loaded.
const struct AccessibleLedFactory {
    // Installed when this static is constructed and removed when it is destroyed.
    AccessibleLedFactory() { QAccessible::installFactory(accessibleLed); }
    ~AccessibleLedFactory() { QAccessible::removeFactory(accessibleLed); }
} accessibleLedFactory;

}  // namespace

// The starting extent comes from the widget's current pixel size. CharMap is built before
// InitProperties so the map is ready before any drawing needs it.
VantaLed::VantaLed(QWidget* parent) : QWidget(parent) {
    objectCreated();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumWidth(kMaxWidthPixels);
    // Twips are the persistent size, and pixel sizes are derived from them with px.
    extent_ = {twips(width()), twips(height())};
    BuildCharMap();
    InitProperties();
}

VantaLed::~VantaLed() {
    objectDestroyed();
}

QString VantaLed::defaultText() {
    return QStringLiteral("Vanta Software");
}

QString VantaLed::Version() {
    return QStringLiteral("LED OCX v") + versionNumber();
}

// Strip order: "A".."Z", "1".."9", ".", "-", each starting where the previous ends;
// "0" shows the image of "O".
void VantaLed::BuildCharMap() {
    int32_t left = 0;
    for (const Glyph& g : glyphFont()) {
        // Indexed by the character's byte value, with offsets accumulated in strip order just as
        // makeGlyphStrip advances.
        CharMap[uchar(g.ch)] = {left, g.width()};
        left += g.width();
    }
    CharMap['0'] = CharMap['O'];
}

const VantaLed::CharEntry& VantaLed::charMap(QChar ch) const {
    static const CharEntry none;
    // Characters past the end of CharMap get a default-constructed entry instead of an
    // out-of-range read.
    return ch.unicode() < CharMap.size() ? CharMap[ch.unicode()] : none;
}

// A newly placed control; LEDColour stays 0, which draws green.
void VantaLed::InitProperties() {
    // Text and AutoResize take their defaults, and the accessible name follows the text.
    text_ = defaultText();
    autoResize_ = false;
    setAccessibleName(text_);
}

// eventDepth_ counts nested host calls. If the control is destroyed during call, the QPointer goes
// null and the method returns false without touching any member, so callers must stop as well.
bool VantaLed::callHost(const std::function<void()>& call) {
    QPointer<VantaLed> self(this);
    ++eventDepth_;
    call();
    if (!self) return false;
    --eventDepth_;
    return true;
}

bool VantaLed::PropertyChanged(const QString& name) {
    // With no handler set, the change always goes ahead.
    if (!changes_) return true;
    auto h = changes_;  // the host may drop its handler while handling
    return callHost([&] { h(name); });
}

void VantaLed::setText(const QString& text) {
    text_ = text;
    // The host hears of the change before the redraw, and if its handler destroyed the control, no
    // drawing is attempted.
    if (PropertyChanged(QStringLiteral("Text"))) DrawLEDText();
}

void VantaLed::setAutoResize(bool on) {
    autoResize_ = on;
    // Turning AutoResize on forces a redraw that fits the width. Turning it off leaves the size as
    // it is.
    if (PropertyChanged(QStringLiteral("AutoResize")) && on) DrawLEDText(true);
}

platform::Status VantaLed::setLEDColour(qint64 value) {
    // Values outside 0 to 255 are refused with Overflow, and the colour stays unchanged.
    if (value < 0 || value > 255) return platform::Status::Overflow;
    colour_ = uint8_t(value);
    if (PropertyChanged(QStringLiteral("LEDColour"))) DrawLEDText(true);
    return platform::Status::Ok;
}

platform::Status VantaLed::setMousePointer(int code) {
    // 0 selects the default cursor. Any other code without a shape is refused and leaves the
    // pointer unchanged.
    if (code != 0 && !cursorOf(code)) return platform::Status::InvalidValue;
    mousePointer_ = int16_t(code);
    showPointer();
    PropertyChanged(QStringLiteral("MousePointer"));
    return platform::Status::Ok;
}

void VantaLed::showPointer() {
    if (const auto shape = cursorOf(mousePointer_))
        setCursor(*shape);
    else
        unsetCursor();
}

// Paints at once from image_ rather than scheduling a paint.
void VantaLed::Refresh() {
    repaint();
}

// The host may destroy the control while the dialog runs its own event loop.
void VantaLed::AboutBox() {
    callHost([this] {
        // If the host deletes the control during exec, the dialog, as its child, goes with it, and
        // the QPointer is null when delete runs.
        QPointer<fdlgAbout> about = new fdlgAbout(this);
        about->exec();
        delete about;
    });
}

// Fitting happens before the background is laid so that a surface that grows is
// covered whole.
void VantaLed::DrawLEDText(bool force) {
    // Only OrangeLED selects the orange strip, and every other colour_ value draws green.
    const QPixmap& source = glyphStrip(colour_ == OrangeLED ? LedColour::Orange : LedColour::Green);
    // The stored text itself becomes uppercase, so Text reads back in capitals.
    text_ = upper(text_);
    if (accessibleName() != text_) setAccessibleName(text_);
    // An unforced call with the same text as last time does nothing more. Colour and size changes
    // pass force to get past this check.
    if (!force && text_ == lastDrawnText_) return;
    lastDrawnText_ = text_;
    ++drawCount_;

    if (autoResize_) {
        // Starts with one BlankWidth for the closing column drawn after the text. A space counts
        // four blanks, so "A B" needs BlankWidth + width(A) + 4·BlankWidth + width(B).
        int sum = BlankWidth;
        for (QChar ch : text_) {
            // Stops adding once the maximum is reached. An overshoot from the last character is
            // cut back by the min below.
            if (sum >= kMaxWidthPixels) break;
            sum += ch == ' ' ? 4 * BlankWidth : charMap(ch).width;
        }
        fittedWidth_ = twips(std::min(sum, int(kMaxWidthPixels)));
        // The surface is resized only when the fitted width differs, which keeps the resize
        // handlers from redrawing again.
        if (extent_.width() != fittedWidth_) {
            extent_ = {fittedWidth_, kHeightTwips};
            applyPixelSize();
        }
    }

    prepareImage();
    // A zero-sized control has no image to draw into.
    if (image_.isNull()) return;
    QPainter p(&image_);
    const QPixmap& blank = blankColumn();
    // Fills the whole width with slices of blank dot columns, and the last slice may run past the
    // right edge.
    for (int x = 0; x <= width(); x += BlankWidth)
        p.drawPixmap(x, 0, blank, BlankLeft, 0, BlankWidth, blank.height());
    int x = 0;
    for (QChar ch : text_) {
        // Characters are drawn until the image is full, and the remaining text is not shown.
        if (x >= image_.width()) break;  // the rest is cut off
        if (ch == ' ') {
            for (int i = 0; i < 4; ++i) {
                // A space is four blank columns taken from the strip at BlankLeft, in the strip's
                // colour.
                p.drawPixmap(x, 0, source, BlankLeft, 0, BlankWidth, source.height());
                x += BlankWidth;
            }
            continue;
        }
        const CharEntry& c = charMap(ch);
        // Characters without a glyph are skipped and take no space.
        if (c.width == 0) continue;
        // Glyphs sit 5 pixels lower than the blank columns. The strip's bottom partial row of
        // unlit dots meets the blank columns' dot rows there.
        p.drawPixmap(x, 5, source, c.left, 0, c.width, source.height());
        x += c.width;
    }
    // A closing blank column after the last character, which is the BlankWidth that the fitting
    // sum starts with.
    p.drawPixmap(x, 0, source, BlankLeft, 0, BlankWidth, source.height());
    p.end();
    // Schedules a paint that copies image_ to the screen.
    update();
}

// The persistent image follows the surface's size; what was drawn stays, new area
// shows the background colour until drawn on.
void VantaLed::prepareImage() {
    // An image already the right size is kept as it is.
    if (image_.size() == size()) return;
    // An empty size drops the image, and paintEvent then fills the control with the background
    // colour.
    if (size().isEmpty()) {
        image_ = QPixmap();
        return;
    }
    QPixmap grown(size());
    // The Highlight colour is the control's background, the same one paintEvent fills with.
    grown.fill(palette().color(QPalette::Highlight));
    if (!image_.isNull()) {
        QPainter p(&grown);
        // The old image is kept at the top left, so shrinking crops it and growing leaves new
        // background on the right or bottom.
        p.drawPixmap(0, 0, image_);
    }
    image_ = grown;
}

// WA_OpaquePaintEvent promises every pixel is painted, so any area image_ does not cover is filled
// with the background.
void VantaLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor background = palette().color(QPalette::Highlight);
    if (image_.isNull()) {
        p.fillRect(rect(), background);
        return;
    }
    p.drawPixmap(0, 0, image_);
    if (image_.width() < width()) p.fillRect(image_.width(), 0, width(), height(), background);
    if (image_.height() < height()) p.fillRect(0, image_.height(), width(), height(), background);
}

// The preferred size is the twips extent in pixels, which is what the fixed size policy holds the
// control to.
QSize VantaLed::sizeHint() const {
    return {px(extent_.width()), px(extent_.height())};
}

// handledPixels_ records the size set here, so the resizeEvent it causes sees its own size and
// returns early.
void VantaLed::applyPixelSize() {
    handledPixels_ = {px(extent_.width()), px(extent_.height())};
    if (size() != handledPixels_) resize(handledPixels_);
    updateGeometry();
}

void VantaLed::setExtent(QSize size) {
    // The width is clamped to 0 up to the maximum. The height is taken as given and then forced to
    // kHeightTwips by UserControl_Resize.
    extent_ = {std::clamp(size.width(), 0, kMaxWidthTwips), size.height()};
    applyPixelSize();
    UserControl_Resize();
}

// A pixel size that rounds from the twips already held keeps them.
void VantaLed::resizeEvent(QResizeEvent*) {
    if (size() == handledPixels_) return;
    // Twips are updated only on the axis whose rounding no longer matches, so small conversions do
    // not drift the stored extent.
    if (px(extent_.width()) != width()) extent_.setWidth(twips(width()));
    if (px(extent_.height()) != height()) extent_.setHeight(twips(height()));
    handledPixels_ = size();
    UserControl_Resize();
}

void VantaLed::UserControl_Resize() {
    // A control already at the fixed height and at its fitted autoresized width needs no redraw.
    if (extent_.height() == kHeightTwips && autoResize_ && extent_.width() == fittedWidth_) return;
    // The height is always forced to kHeightTwips, whatever the host requested.
    if (extent_.height() != kHeightTwips) {
        extent_.setHeight(kHeightTwips);
        applyPixelSize();
    }
    DrawLEDText(true);
}

// Every property is reset to its default and then read if present. An invalid value keeps the
// default, reading goes on, and the first failure's status is returned. If both MousePointer and
// LEDColour are bad, MousePointer's status is returned.
platform::Status VantaLed::ReadProperties(const platform::PropertyBag& bag) {
    using platform::Status;
    Status result = Status::Ok;
    auto refuse = [&](Status s) {
        if (result == Status::Ok) result = s;
    };

    mousePointer_ = 0;
    if (const QVariant* v = findProperty(bag, "MousePointer")) {
        qint64 code = 0;
        // The code must fit in 16 bits and be 0 or a code with a cursor shape.
        Status s = toWhole(*v, INT16_MIN, INT16_MAX, code);
        if (s == Status::Ok && code != 0 && !cursorOf(int(code))) s = Status::InvalidValue;
        if (s == Status::Ok)
            mousePointer_ = int16_t(code);
        else
            refuse(s);
    }
    showPointer();

    text_ = defaultText();
    // Any value converted to a string is taken as the text, unchecked. It is uppercased at the
    // next draw.
    if (const QVariant* v = findProperty(bag, "Text")) text_ = v->toString();
    setAccessibleName(text_);

    autoResize_ = false;
    if (const QVariant* v = findProperty(bag, "AutoResize")) {
        bool on = false;
        const Status s = toBoolean(*v, on);
        if (s == Status::Ok)
            autoResize_ = on;
        else
            refuse(s);
    }

    // GreenLED is the default, and values 0 to 255 are accepted.
    colour_ = GreenLED;
    if (const QVariant* v = findProperty(bag, "LEDColour")) {
        qint64 c = 0;
        const Status s = toWhole(*v, 0, 255, c);
        if (s == Status::Ok)
            colour_ = uint8_t(c);
        else
            refuse(s);
    }
    return result;
}

// Only values that differ from the defaults are stored, so reading this bag back restores the same
// state because ReadProperties resets to those defaults first.
platform::PropertyBag VantaLed::WriteProperties() const {
    platform::PropertyBag bag;
    if (mousePointer_ != 0) bag.insert(QStringLiteral("MousePointer"), int(mousePointer_));
    if (text_ != defaultText()) bag.insert(QStringLiteral("Text"), text_);
    if (autoResize_) bag.insert(QStringLiteral("AutoResize"), true);
    if (colour_ != GreenLED) bag.insert(QStringLiteral("LEDColour"), int(colour_));
    return bag;
}

// ---- Events: the values received are passed straight on --------------------------

bool VantaLed::event(QEvent* e) {
    bool r = false;
    // Every Qt event is handled inside callHost, so host code run during it raises eventDepth_ and
    // a destruction there is seen.
    callHost([&] { r = QWidget::event(e); });
    return r;
}

bool VantaLed::raiseEvent(int dispid, QVariantList args) {
    // With no sink, the event is dropped and the control counts as still alive.
    if (!events_) return true;
    auto h = events_;  // the host may drop its sink while handling
    return callHost([&] { h(dispid, args); });
}

// The host receives button, shift state, and x and y as floats in widget pixels.
bool VantaLed::mouseEvent(int dispid, int button, QMouseEvent* e) {
    const QPointF pos = e->position();
    return raiseEvent(dispid, {QVariant::fromValue<qint16>(int16_t(button)),
                               QVariant::fromValue<qint16>(shiftState(e->modifiers())),
                               QVariant::fromValue<float>(float(pos.x())),
                               QVariant::fromValue<float>(float(pos.y()))});
}

void VantaLed::mousePressEvent(QMouseEvent* e) {
    afterDoubleClick_ = false;
    // Masking with 7 keeps the left (1), right (2) and middle (4) button bits, and other buttons
    // give 0.
    mouseEvent(platform::DISPID_MOUSEDOWN, int(e->button()) & 7, e);
}

void VantaLed::mouseReleaseEvent(QMouseEvent* e) {
    // If the control was destroyed during MouseUp, nothing more happens. Click follows only for a
    // left release inside the control that did not end a double click.
    if (!mouseEvent(platform::DISPID_MOUSEUP, int(e->button()) & 7, e)) return;
    const bool click =
        e->button() == Qt::LeftButton && !afterDoubleClick_ && rect().contains(e->pos());
    afterDoubleClick_ = false;
    if (click) raiseEvent(platform::DISPID_CLICK, {});
}

void VantaLed::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click with another button is treated as a plain press.
    if (e->button() != Qt::LeftButton) return mousePressEvent(e);
    // Set so the release that ends the double click raises no Click.
    afterDoubleClick_ = true;
    raiseEvent(platform::DISPID_DBLCLICK, {});
}

void VantaLed::mouseMoveEvent(QMouseEvent* e) {
    // Reports every button held, so left and right together give 3.
    mouseEvent(platform::DISPID_MOUSEMOVE, int(e->buttons()) & 7, e);
}

void VantaLed::keyPressEvent(QKeyEvent* e) {
    // KeyPress follows only if the control survived KeyDown, and only for a character code below
    // 256.
    if (!raiseEvent(platform::DISPID_KEYDOWN,
                    {QVariant::fromValue<qint16>(keyCode(e->key())),
                     QVariant::fromValue<qint16>(shiftState(e->modifiers()))}))
        return;
    const QString t = e->text();
    if (!t.isEmpty() && t[0].unicode() < 256)
        raiseEvent(platform::DISPID_KEYPRESS,
                   {QVariant::fromValue<qint16>(int16_t(t[0].unicode()))});
}

void VantaLed::keyReleaseEvent(QKeyEvent* e) {
    // Skipping auto-repeat releases gives repeated KeyDown while a key is held, but only one
    // KeyUp.
    if (e->isAutoRepeat()) return;
    raiseEvent(platform::DISPID_KEYUP, {QVariant::fromValue<qint16>(keyCode(e->key())),
                                        QVariant::fromValue<qint16>(shiftState(e->modifiers()))});
}

}  // namespace vantaled
