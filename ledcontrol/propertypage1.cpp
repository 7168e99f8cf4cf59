/*
 * The designer property page for VantaLed. PropertyPageObject wraps a PropertyPage1 in the
 * platform::IPropertyPage interface. The host passes its selection through setObjects, from which
 * only VantaLed controls reach SelectionChanged, and the first one's Text fills txtText. Typing
 * marks the page dirty, and apply writes the text back to that first control. Clicking the picture
 * opens the about dialog modally.
 */
#include "ledcontrol/propertypage1.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "ledcontrol/fdlgabout.h"
#include "ledcontrol/glyphs.h"
#include "ledcontrol/vantaled.h"
#include "ledcontrol/vantaledctl.h"

namespace vantaled {

namespace {

class PropertyPageObject final : public platform::IPropertyPage {
  public:
    // objectCreated here is paired with objectDestroyed in the destructor.
    explicit PropertyPageObject(QWidget* parent) : page_(new PropertyPage1(parent)) {
        objectCreated();
    }
    QWidget* widget() override { return page_.data(); }
    // Widgets that are not VantaLed are left out before the page sees the selection.
    void setObjects(const QList<QWidget*>& controls) override {
        if (!page_) return;
        QList<VantaLed*> leds;
        for (QWidget* w : controls)
            if (auto* led = qobject_cast<VantaLed*>(w)) leds.append(led);
        page_->SelectionChanged(leds);
    }
    bool isDirty() override { return page_ && page_->Changed(); }
    void apply() override {
        if (page_) page_->ApplyChanges();
    }
    // The only way to destroy this object, since the destructor is private. If the parent has
    // already deleted the page, page_ is null and deleting it does nothing.
    void release() override {
        delete page_.data();
        delete this;
    }

  private:
    ~PropertyPageObject() { objectDestroyed(); }
    QPointer<PropertyPage1> page_;  // may go first with its parent
};

}  // namespace

platform::IPropertyPage* newPropertyPage(QWidget* parent) {
    return new PropertyPageObject(parent);
}

PropertyPage1::PropertyPage1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Properties"));
    lblText = new QLabel(QStringLiteral("Text:"), this);
    txtText = new QLineEdit(this);
    lblText->setBuddy(txtText);
    Picture1 = new QLabel(this);
    Picture1->setPixmap(
        QPixmap::fromImage(makeBadge(QSize(94, 84), QStringLiteral("LED"), 4, LedColour::Green)));
    Picture1->setFixedSize(94, 84);
    Picture1->setCursor(Qt::PointingHandCursor);
    Picture1->setToolTip(QStringLiteral("About"));
    Picture1->setAccessibleName(QStringLiteral("About"));
    // A QLabel sends no click signal, so eventFilter turns a mouse release on Picture1 into
    // Picture1_Click.
    Picture1->installEventFilter(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblText, 0, 0);
    grid->addWidget(txtText, 1, 0);
    grid->addWidget(Picture1, 0, 1, 3, 1, Qt::AlignTop);
    grid->setRowStretch(2, 1);
    grid->setColumnMinimumWidth(0, 220);

    // textEdited fires only for user edits, so the setText in SelectionChanged does not mark the
    // page dirty.
    connect(txtText, &QLineEdit::textEdited, this, [this] { changed_ = true; });
}

void PropertyPage1::SelectionChanged(const QList<VantaLed*>& controls) {
    selected_.clear();
    for (VantaLed* c : controls)
        if (c) selected_.append(c);
    // An empty selection clears the field.
    txtText->setText(selected_.isEmpty() ? QString() : selected_.first()->Text());
    changed_ = false;
}

void PropertyPage1::ApplyChanges() {
    // The first control may have gone since selection, in which case its QPointer is null and
    // nothing is written. Other selected controls never receive the text.
    if (!selected_.isEmpty() && selected_.first()) selected_.first()->setText(txtText->text());
    changed_ = false;
}

bool PropertyPage1::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Picture1 && e->type() == QEvent::MouseButtonRelease) {
        Picture1_Click();
        // Returning true consumes the release so the label does nothing more with it.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// Modal; unloaded and released once closed.
void PropertyPage1::Picture1_Click() {
    // The QPointer turns null if the dialog, a child of this page, is deleted while exec runs, and
    // deleting null then does nothing.
    QPointer<fdlgAbout> about = new fdlgAbout(this);
    about->exec();
    delete about;
}

}  // namespace vantaled
