/*
 * Shows a CycleTrail in a scroll area, one word-wrapped, mouse-selectable label per line of
 * CycleTrail::lines(), red and bold when the line begins with "ATENÇÃO". setTrail swaps all
 * labels, and texts reads them back in order.
 */
#include "records/trailpanel.h"

#include <QVBoxLayout>

#include "platform/form.h"

namespace records {

TrailPanel::TrailPanel(QWidget* window, int top) : QScrollArea(window) {
    setObjectName(QStringLiteral("TrailPanel"));
    setAccessibleName(QStringLiteral("Trilha de auditoria"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    inner_ = new QWidget;
    auto* layout = new QVBoxLayout(inner_);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(1);
    layout->addStretch();
    setWidget(inner_);
    platform::setTwipsGeometry(this, 120, top, platform::twips(window->width()) - 240, kHeight);
}

void TrailPanel::setTrail(const CycleTrail& trail) {
    // Deleting the old labels also takes them out of the layout; clearing the list drops the
    // dangling pointers.
    qDeleteAll(Lines);
    Lines.clear();
    auto* layout = static_cast<QVBoxLayout*>(inner_->layout());
    for (const QString& text : trail.lines()) {
        auto* line = new QLabel(text, inner_);
        line->setObjectName(QStringLiteral("TrailLine%1").arg(Lines.size()));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (text.startsWith(QStringLiteral("ATENÇÃO"))) {
            line->setStyleSheet(QStringLiteral("color: #c00000"));
            QFont bold = line->font();
            bold.setBold(true);
            line->setFont(bold);
        }
        // Index count()-1 puts each line just above the trailing stretch, so lines stack from the
        // top in order: the first goes to 0, the second to 1.
        layout->insertWidget(layout->count() - 1, line);
        Lines.append(line);
    }
}

QStringList TrailPanel::texts() const {
    QStringList out;
    for (const QLabel* l : Lines) out << l->text();
    return out;
}

}  // namespace records
