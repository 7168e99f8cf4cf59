#pragma once
// The band at the foot of a report window: what the audit trail says of the file shown
// (how its cycle ended, when the controller did not answer, whether the file is still
// as recorded), one line each, a warning in red. Lines beyond its height scroll.
#include <QLabel>
#include <QList>
#include <QScrollArea>

#include "records/trail.h"

namespace records {

class TrailPanel : public QScrollArea {
  public:
    // In `window` at `top` twips, the window's width less its margins, kHeight high.
    TrailPanel(QWidget* window, int top);
    static constexpr int kHeight = 1080;  // twips: four lines

    void setTrail(const CycleTrail& trail);
    QStringList texts() const;
    QList<QLabel*> Lines;

  private:
    QWidget* inner_;
};

}  // namespace records
