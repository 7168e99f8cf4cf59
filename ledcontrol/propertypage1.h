#pragma once
// The property page of VantaLed: its text, and a picture that opens the about dialog.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/component.h"

class QLabel;
class QLineEdit;

namespace vantaled {

class VantaLed;

class PropertyPage1 : public QWidget {
    Q_OBJECT
  public:
    explicit PropertyPage1(QWidget* parent = nullptr);

    // The designer's selection; txtText takes the first control's Text. Null entries
    // (controls already gone) are left out.
    void SelectionChanged(const QList<VantaLed*>& controls);
    // Typed into since the last selection or apply.
    bool Changed() const { return changed_; }
    // The first selected control's Text becomes txtText's.
    void ApplyChanges();

    QLabel* lblText = nullptr;
    QLineEdit* txtText = nullptr;
    QLabel* Picture1 = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void Picture1_Click();

    QList<QPointer<VantaLed>> selected_;
    bool changed_ = false;
};

// The page as the class description hands it to a designer.
platform::IPropertyPage* newPropertyPage(QWidget* parent);

}  // namespace vantaled
