#include "displays/displaywindow.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/widgets.h"
#include "supervisor/exchange.h"

namespace displays {

using namespace ZUNO1;

namespace {

// Layout, in pixels.
constexpr int kMargin = 16;  // left, right and bottom
constexpr int kTopMargin = 14;
constexpr int kColumnGap = 36;
constexpr int kCaptionGap = 10;
// Lines stand taller than their text: the header and the state line, the heading.
constexpr int kLinePadding = 6;
constexpr int kHeadingPadding = 4;
constexpr int kValueWidth = 96;
constexpr int kValueHeight = 24;
constexpr int kLabelRow = 30;
constexpr int kLedGapBelow = 8;
constexpr int kLotWidth = 116;
constexpr int kLotHeight = 26;
constexpr int kSuffixGap = 6;
constexpr int kButtonGap = 8;
constexpr int kOkGap = 3 * kButtonGap;  // at least, before "Ok"
constexpr int kWarningPadding = 28;     // each side of the warning's one line
constexpr int kWarningHeight = 28;      // at least
constexpr int kMinWidth = 520;
constexpr int kButtonSlack = 90;  // widening allowed to keep the buttons in one row
constexpr int kStoppedCode = 99;

// Grid columns: caption, caption gap, value, for the left column of measurements and,
// after the column gap, for the right one.
constexpr int kGridColumns = 7;
constexpr int captionColumn(int column) {
    return 4 * column;
}
constexpr int valueColumn(int column) {
    return 4 * column + 2;
}

const QColor kRunning(0, 0, 255);
const QColor kStopped(255, 0, 0);

using platform::makeLabel;
using platform::scaledFont;

int advance(const QWidget* w, const QString& text) {
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

void padLine(QLabel* l, int padding) {
    l->setMinimumHeight(QFontMetrics(l->font()).height() + padding);
}

void setIfChanged(QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
}

// A value is read as shown; its caption describes it and labels it.
void describeValue(QWidget* value, QLabel* caption) {
    value->setAccessibleDescription(caption->text());
    caption->setBuddy(value);
}

QFrame* makeRule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    return line;
}

QHBoxLayout* hbox(int spacing, std::initializer_list<QWidget*> widgets) {
    auto* box = new QHBoxLayout;
    box->setSpacing(spacing);
    for (QWidget* w : widgets) box->addWidget(w);
    return box;
}

bool validSlot(int slot) {
    return slot >= 1 && slot <= kSlots;
}

// What the lot line of a data file holds as typed: printable Latin-1 (the file is 8-bit),
// without the comma and the quote that end a field where the file is read back.
bool lotStorable(QChar c) {
    return c.unicode() <= 0xFF && c.isPrint() && c != QLatin1Char(',') && c != QLatin1Char('"');
}

const QString kLotHint = QStringLiteral(
    "Até 10 caracteres: letras, algarismos, espaços e símbolos, sem vírgula nem aspas.");
const QString kLotTooLong = QStringLiteral("O lote tem no máximo 10 caracteres.");
const QString kLotRefused = QStringLiteral("Caractere não aceito no lote");

// The model a window is drawn for: the first whose row opens it.
int windowModel(DisplayKind kind) {
    for (const ModelRow& m : models())
        if (m.display == kind) return m.code;
    return 0;
}

}  // namespace

// Refuses a lot the data file could not keep as typed, and remembers what it refused.
class DisplayWindow::LotValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        refused.clear();
        for (const QChar c : input)
            if (!lotStorable(c) && !refused.contains(c)) refused += c;
        return refused.isEmpty() ? Acceptable : Invalid;
    }
    mutable QString refused;  // in the text refused last
};

// A grid filled from the top: each row ends at the height it is given.
struct DisplayWindow::GridRows {
    QGridLayout* grid;
    int next = 0;
    void end(int height) { grid->setRowMinimumHeight(next++, height); }
};

DisplayWindow::DisplayWindow() = default;

DisplayWindow::~DisplayWindow() {
    Timer1.stop();
    // The LED panels go before the window's children.
    for (auto& led : Led1) led.reset();
}

void DisplayWindow::build(const ModelDesc& desc) {
    desc_ = &desc;
    platform::setUpFixedWindow(this, QString::fromLatin1(desc.className),
                               QString::fromUtf8(desc.caption));
    createControls();
    layoutControls();
    Timer1.setInterval(kRefreshMs);
    connect(&Timer1, &QTimer::timeout, this, &DisplayWindow::Timer1_Timer);
}

void DisplayWindow::createControls() {
    const QFont base = QApplication::font();

    Label11 = makeLabel(this, QStringLiteral("Label11"), QStringLiteral("Controlador :"));
    Label11->setFont(scaledFont(base, 1.15));
    padLine(Label11, kLinePadding);
    Label1 = makeLabel(this, QStringLiteral("Label1"));
    Label1->setFont(scaledFont(base, 1.15));

    Label27 = makeLabel(this, QStringLiteral("Label27"), QStringLiteral("Estado :"));
    Label28 = makeLabel(this, QStringLiteral("Label28"));
    Label28->setFont(scaledFont(base, 1.1));
    Label25 = makeLabel(this, QStringLiteral("Label25"), QStringLiteral("Fase :"));
    Label26 = makeLabel(this, QStringLiteral("Label26"));
    Label26->setFont(scaledFont(base, 1.1));
    {
        // Run state and phase hold their longest texts, and keep their size whatever they
        // show: a new text lays nothing out again.
        const int height = QFontMetrics(Label28->font()).height() + kLinePadding;
        Label28->setFixedSize(std::max(advance(Label28, QStringLiteral("Operando")),
                                       advance(Label28, QStringLiteral("Parado"))),
                              height);
        int longest = advance(Label26, QStringLiteral("Iniciando Ciclo"));
        if (const ZUNO1::CyclePhases* phases = ZUNO1::displayPhases(desc_->kind)) {
            for (const char* p : phases->names)
                if (p) longest = std::max(longest, advance(Label26, QString::fromUtf8(p)));
            if (phases->beyond)
                longest = std::max(longest, advance(Label26, QString::fromUtf8(phases->beyond)));
        }
        Label26->setFixedSize(longest, height);
    }

    describeValue(Label1, Label11);
    describeValue(Label28, Label27);
    describeValue(Label26, Label25);

    Label10 = makeLabel(this, QStringLiteral("Label10"), QStringLiteral("Temperaturas Internas"));
    Label10->setFont(scaledFont(base, 1.0));
    padLine(Label10, kHeadingPadding);

    Label15 = makeLabel(this, QStringLiteral("Label15"), QString::fromUtf8(desc_->warning));
    Label15->setWordWrap(true);
    Label15->setAlignment(Qt::AlignCenter);
    Label15->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label15->setMargin(4);
    Label15->setAutoFillBackground(true);
    {
        QPalette p = Label15->palette();
        p.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC2));
        p.setColor(QPalette::WindowText, QColor(0x9A, 0, 0));
        Label15->setPalette(p);
    }
    // The warning stands on one line.
    Label15->setMinimumSize(advance(Label15, Label15->text()) + 2 * kWarningPadding,
                            kWarningHeight);

    QFont valueFont = scaledFont(base, 1.05);
    for (const FieldDesc& f : desc_->fields) {
        Field field{&f};
        const QString name = QString::fromLatin1(f.name);
        field.caption = makeLabel(
            this,
            f.captionName ? QString::fromLatin1(f.captionName) : name + QStringLiteral("Caption"),
            QString::fromUtf8(f.caption));
        if (f.kind == Kind::Label) {
            auto* value = makeLabel(this, name);
            value->setFont(valueFont);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            value->setIndent(6);
            value->setAutoFillBackground(true);
            value->setFixedSize(kValueWidth, kValueHeight);
            QPalette p = value->palette();
            p.setColor(QPalette::Window, Qt::white);
            p.setColor(QPalette::WindowText, Qt::black);
            value->setPalette(p);
            field.value = value;
        } else if (f.kind == Kind::Lot) {
            Text1 = new QLineEdit(this);
            Text1->setObjectName(name);
            Text1->setMaxLength(kLotChars);
            Text1->setFont(valueFont);
            // As wide as its column of values, and at least kLotWidth.
            Text1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            Text1->setMinimumWidth(kLotWidth);
            Text1->setFixedHeight(kLotHeight);
            lotValidator_ = new LotValidator(Text1);
            Text1->setValidator(lotValidator_);
            Text1->setToolTip(kLotHint);
            // Told without a box: a beep and a line under the lot.
            LotWarning = makeLabel(this, QStringLiteral("LotWarning"));
            LotWarning->setFont(scaledFont(base, 0.9, false));
            QPalette p = LotWarning->palette();
            p.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
            LotWarning->setPalette(p);
            connect(Text1, &QLineEdit::inputRejected, this, &DisplayWindow::Text1_InputRejected);
            connect(Text1, &QLineEdit::textChanged, LotWarning, [this](const QString& text) {
                if (text.isEmpty()) LotWarning->clear();
            });
            field.value = Text1;
        }
        if (f.suffix) {
            field.suffix =
                makeLabel(this, QString::fromLatin1(f.suffixName), QString::fromUtf8(f.suffix));
            field.suffix->setFont(valueFont);
        }
        if (field.value) describeValue(field.value, field.caption);
        fields_.push_back(field);
    }
    createLeds();

    for (const ButtonDesc& b : desc_->buttons) {
        auto* button =
            platform::makeButton(this, QString::fromLatin1(b.name), QString::fromUtf8(b.caption));
        // The handler may outlive the window (EnviaComando runs events): it gets the table row.
        const ButtonDesc* row = &b;
        connect(button, &QPushButton::clicked, this, [this, row] { CycleButton_Click(*row); });
        buttons_.emplace_back(row, button);
    }
    Command3 =
        platform::makeButton(this, QStringLiteral("Command3"), QStringLiteral("Aborta Ciclo"));
    {
        Command3->setFont(scaledFont(base, 1.0));
        platform::fitButton(Command3);
        QPalette p = Command3->palette();
        p.setColor(QPalette::ButtonText, QColor(0xB0, 0, 0));
        Command3->setPalette(p);
    }
    connect(Command3, &QPushButton::clicked, this, &DisplayWindow::Command3_Click);
    Command1 = platform::makeButton(this, QStringLiteral("Command1"), QStringLiteral("Ok"));
    connect(Command1, &QPushButton::clicked, this, &DisplayWindow::Command1_Click);
}

void DisplayWindow::createLeds() {
    for (Field& field : fields_) {
        const FieldDesc& f = *field.desc;
        if (f.kind != Kind::LedTemp && f.kind != Kind::LedPlain) continue;
        auto control = platform::CreateObject(kLedProgId, this);
        if (!control) continue;  // library missing: the place stays empty
        // Saved properties of the window's definition.
        control->readProperties(
            {{QStringLiteral("Text"),
              f.kind == Kind::LedTemp ? QStringLiteral("0.0") : QStringLiteral("0")},
             {QStringLiteral("AutoResize"), false},
             {QStringLiteral("LEDColour"), 1}});
        control->setExtent(QSize(platform::twips(f.ledWidth), control->extent().height()));
        QWidget* w = control->widget();
        w->setObjectName(QStringLiteral("Led1_%1").arg(f.led));
        field.value = w;
        describeValue(w, field.caption);
        Led1[std::size_t(f.led)] = std::move(control);
    }
}

void DisplayWindow::layoutControls() {
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(kMargin, kTopMargin, kMargin, kMargin);
    window->setSpacing(0);
    QHBoxLayout* header = hbox(6, {Label11, Label1});
    header->addStretch(1);
    window->addLayout(header);
    window->addSpacing(8);
    window->addLayout(measurementGrid());
    window->addSpacing(10);
    window->addWidget(Label15);
    window->addSpacing(14);
    addButtons(window);
    platform::fixToLayout(this, kMinWidth);
}

QGridLayout* DisplayWindow::measurementGrid() {
    // The state line and the measurements, in two columns; room to spare goes between the
    // left captions and their values.
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    for (int column : {0, 1}) grid->setColumnMinimumWidth(captionColumn(column) + 1, kCaptionGap);
    grid->setColumnMinimumWidth(valueColumn(0) + 1, kColumnGap);
    GridRows rows{grid};

    QHBoxLayout* state = hbox(8, {Label27, Label28});
    state->addStretch(1);
    grid->addLayout(state, rows.next, captionColumn(0), 1, 3);
    QHBoxLayout* phase = hbox(8, {Label25, Label26});
    phase->addStretch(1);
    grid->addLayout(phase, rows.next, captionColumn(1), 1, 3);
    rows.end(Label28->height());
    rows.end(10);
    grid->addWidget(makeRule(this), rows.next, 0, 1, kGridColumns);
    rows.end(2);
    rows.end(10);

    if (addBlock(rows, Block::Process)) rows.end(10);
    // A rule runs from the middle of the heading to the right edge.
    auto* rule = new QVBoxLayout;
    rule->setSpacing(0);
    rule->addSpacing(Label10->minimumHeight() / 2);
    rule->addWidget(makeRule(this));
    rule->addStretch(1);
    QHBoxLayout* heading = hbox(14, {Label10});
    heading->addLayout(rule, 1);
    grid->addLayout(heading, rows.next, 0, 1, kGridColumns);
    rows.end(Label10->minimumHeight());
    rows.end(6);
    addBlock(rows, Block::Temperatures);
    return grid;
}

bool DisplayWindow::addBlock(GridRows& rows, Block block) {
    bool leds = false;
    int count = 0;
    for (const Field& field : fields_) {
        if (field.desc->block != block) continue;
        leds = leds || (field.desc->kind != Kind::Label && field.desc->kind != Kind::Lot);
        count = std::max(count, field.desc->row + 1);
    }
    // Label rows are kLabelRow high; LED rows as high as the panel, with a gap below.
    const int ledHeight = platform::px(683);
    const int stride = leds ? 2 : 1;
    for (const Field& field : fields_) {
        const FieldDesc& f = *field.desc;
        if (f.block != block) continue;
        const int at = rows.next + f.row * stride;
        rows.grid->addWidget(field.caption, at, captionColumn(f.column));
        auto* value = new QHBoxLayout;
        value->setSpacing(0);
        if (field.value)
            value->addWidget(field.value);
        else  // a missing LED panel keeps its place
            value->addItem(
                new QSpacerItem(f.ledWidth, ledHeight, QSizePolicy::Fixed, QSizePolicy::Fixed));
        if (field.suffix) {
            value->addSpacing(kSuffixGap);
            value->addWidget(field.suffix);
        }
        rows.grid->addLayout(value, at, valueColumn(f.column));
        if (f.kind == Kind::Lot && LotWarning)
            rows.grid->addWidget(LotWarning, at + 1, captionColumn(f.column), 1, 3);
    }
    for (int r = 0; r < count; ++r) {
        rows.end(leds ? ledHeight : kLabelRow);
        if (leds) rows.end(kLedGapBelow);
    }
    return count > 0;
}

void DisplayWindow::addButtons(QVBoxLayout* window) {
    // The cycle buttons, "Aborta Ciclo", then "Ok" at the right; the cycle buttons in a row
    // of their own when one row would make the window much wider.
    int cycleWidth = 0;
    for (auto& [desc, b] : buttons_) cycleWidth = std::max(cycleWidth, b->minimumWidth());
    for (auto& [desc, b] : buttons_) b->setMinimumWidth(cycleWidth);
    const int n = int(buttons_.size());
    const int oneRow = n * (cycleWidth + kButtonGap) + Command3->minimumWidth() + kOkGap +
                       Command1->minimumWidth();
    const bool twoRows =
        n > 1 && oneRow + 2 * kMargin > std::max(kMinWidth, sizeHint().width()) + kButtonSlack;

    QHBoxLayout* buttons = hbox(kButtonGap, {});
    for (auto& [desc, b] : buttons_) buttons->addWidget(b);
    if (twoRows) {
        buttons->addStretch(1);
        window->addLayout(buttons);
        window->addSpacing(kButtonGap);
        buttons = hbox(kButtonGap, {});
    }
    buttons->addWidget(Command3);
    buttons->addSpacing(kOkGap - kButtonGap);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    window->addLayout(buttons);
}

void DisplayWindow::loadWindow() {
    platform::centreOnScreen(this);
    // Not on a cycle button: the key that opened the window must not start a cycle.
    Command1->setFocus();
    Timer1.start();
    Timer1_Timer();  // the window opens with the slot's present values
}

void DisplayWindow::bringUp() {
    Command1->setFocus();
    platform::bringForward(this);
}

void DisplayWindow::unloadWindow() {
    Timer1.stop();
}

QPushButton* DisplayWindow::button(const QString& name) const {
    for (const auto& [row, b] : buttons_)
        if (b->objectName() == name) return b;
    return nullptr;
}

QLabel* DisplayWindow::label(const QString& name) const {
    return findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
}

QString DisplayWindow::shown(const QString& fieldName) const {
    for (const Field& field : fields_) {
        const FieldDesc& f = *field.desc;
        if (QString::fromLatin1(f.name) != fieldName) continue;
        switch (f.kind) {
            case Kind::Label:
                return static_cast<QLabel*>(field.value)->text();
            case Kind::Lot:
                return Text1->text();
            case Kind::LedTemp:
            case Kind::LedPlain:
                if (const auto& led = Led1[std::size_t(f.led)]) {
                    try {
                        return led->get(platform::DISPID_TEXT).toString();
                    } catch (const platform::ComError&) {
                    }
                }
                return {};
        }
    }
    return {};
}

std::vector<DisplayWindow::Value> DisplayWindow::values() const {
    std::vector<Value> out = {{Label1, Label11, Label1->text()},
                              {Label28, Label27, Label28->text()},
                              {Label26, Label25, Label26->text()}};
    for (const Field& field : fields_)
        if (field.desc->kind != Kind::Lot)
            out.push_back(
                {field.value, field.caption, shown(QString::fromLatin1(field.desc->name))});
    return out;
}

void DisplayWindow::Text1_InputRejected() {
    QString refused = lotValidator_->refused;
    lotValidator_->refused.clear();
    if (refused.isEmpty()) {
        LotWarning->setText(kLotTooLong);
    } else {
        // Line ends and other control characters are not shown.
        refused.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        LotWarning->setText(kLotRefused + (refused.trimmed().isEmpty()
                                               ? QStringLiteral(".")
                                               : QStringLiteral(": ") + refused));
    }
    platform::Beep();
}

void DisplayWindow::setSlot(int slot) {
    if (slot != slot_ && Text1) {  // a lot typed for another controller
        Text1->clear();
        LotWarning->clear();
    }
    slot_ = slot;
    Timer1_Timer();
}

void DisplayWindow::Timer1_Timer() {
    const int slot = slot_;
    setIfChanged(Label1, QString::number(slot));
    if (!validSlot(slot)) return;

    const bool running = CycleStatus[slot] != kStoppedCode;
    showRunState(running);
    if (!running) {
        setIfChanged(Label26, QStringLiteral(" "));
    } else if (const QString name = phaseName(*desc_, CyclePhase[slot]); !name.isEmpty()) {
        setIfChanged(Label26, name);
    }

    if (Text1) refreshLot(running, slot);

    for (const Field& field : fields_) {
        const FieldDesc& f = *field.desc;
        switch (f.kind) {
            case Kind::Label:
                setIfChanged(static_cast<QLabel*>(field.value),
                             fieldText(f, sourceValue(f.source, slot)));
                break;
            case Kind::LedTemp:
                setLedText(f.led, ledTemperatureText(int(sourceValue(f.source, slot))));
                break;
            case Kind::LedPlain:
                setLedText(f.led, ledPlainText(sourceValue(f.source, slot)));
                break;
            case Kind::Lot:
                break;
        }
    }
}

void DisplayWindow::showRunState(bool running) {
    if (runState_ == int(running)) return;
    runState_ = int(running);
    Label28->setText(running ? QStringLiteral("Operando") : QStringLiteral("Parado"));
    QPalette p = Label28->palette();
    p.setColor(QPalette::WindowText, running ? kRunning : kStopped);
    Label28->setPalette(p);
}

void DisplayWindow::refreshLot(bool running, int slot) {
    if (Text1->isEnabled() == running) Text1->setEnabled(!running);
    if (!running) return;
    // Characters 2 to 11: the lot after its "L", pad spaces included.
    QString lot = LotRecord[slot].mid(1, kLotChars);
    lot.remove(QChar(0));  // no lot typed yet
    if (Text1->text() != lot) Text1->setText(lot);
}

void DisplayWindow::setLedText(int member, const QString& text) {
    const auto& led = Led1[std::size_t(member)];
    if (!led) return;
    try {
        // The control repaints only when the text changed.
        led->put(platform::DISPID_TEXT, text);
    } catch (const platform::ComError&) {
    }
}

void DisplayWindow::Command1_Click() {
    unloadSelf();
}

void DisplayWindow::Command3_Click() {
    if (validSlot(slot_))
        EnviaComando(kAbortCode, slot_, Command3->text(), windowModel(desc_->kind));
}

void DisplayWindow::CycleButton_Click(const ButtonDesc& b) {
    const int slot = slot_;
    if (!validSlot(slot)) return;
    // Only a start that goes out stores the lot: a refused one leaves it alone.
    if (EnviaComando(b.code, slot, QString::fromUtf8(b.caption), windowModel(desc_->kind)) &&
        b.storesLot && Text1)
        LotRecord[slot] =
            (QStringLiteral("L") + Text1->text()).leftJustified(kLotLength, ' ', true);
}

}  // namespace displays
