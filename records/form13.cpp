/*
 * Lets the operator pick a cycle data file in the DataPath folder and opens the reports for it.
 * The list is rebuilt from the folder each time the window is shown or activated, and the selected
 * name is kept when it still exists. A change of selection clears the details at once and restarts
 * a short single-shot timer. When the timer fires, the header of the file still selected and its
 * cycle trail fill the model, controller, start, outcome and trail details. Ok loads the file and
 * reopens the report windows. The busy_ flag keeps either button, or closing the window, from
 * acting while that runs.
 */
#include "records/form13.h"

#include <QDir>
#include <QEvent>
#include <QFile>

#include "audit/events.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "records/datafile.h"
#include "records/form3.h"
#include "records/graphforms.h"
#include "records/reports.h"
#include "records/trail.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;
using platform::setTwipsGeometry;

namespace {

// The selected file's details stand right of the explanation.
constexpr int kDetailsLeft = 7080, kCaptionWidth = 1230, kValueLeft = kDetailsLeft + 1290;
// These sizes are in the units setTwipsGeometry takes. Values start at 7080 + 1290 = 8370, and the
// window is 8370 + 3060 + 240 = 11670 wide.
constexpr int kValueWidth = 3060, kWidth = kValueLeft + kValueWidth + 240;

const QString kUnreadable = QStringLiteral("ilegível");

// A value's name is the value; its description says what it is and of which file.
void showValue(QLabel* value, const QString& text, const QString& what, const QString& file,
               const QString& style = {}) {
    // The style is set on every call, so a colour left by the previous file is cleared when the
    // caller passes none.
    value->setText(text);
    value->setStyleSheet(style);
    value->setAccessibleName(text);
    // With no file selected, the description reads, for example, "Modelo: nenhum arquivo
    // selecionado".
    value->setAccessibleDescription(file.isEmpty()
                                        ? what + QStringLiteral(": nenhum arquivo selecionado")
                                        : QStringLiteral("%1 de %2").arg(what, file));
}

}  // namespace

QString Form13::label2Text() {
    return QStringLiteral(
               "O nome do arquivo de registro é composto pela data inicial do registro , uma "
               "letra sequencial ( de A a Z , identificando quando o programa foi iniciado no "
               "dia ), um numero que corresponde ao controlador .") +
           QString(31, QLatin1Char(' ')) +
           QStringLiteral(
               "A extensão do arquivo , indica o modelo de autoclave a quem "
               "pertencem os registros .");
}

Form13::Form13() {
    setWindowTitle(QStringLiteral("Seleção de Arquivo de Relatório"));
    setFixedSize(platform::px(kWidth), platform::px(3900));
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setAccessibleName(QStringLiteral("Arquivos de registro"));
    setTwipsGeometry(File1, 960, 240, 2295, 1845);
    Label2 = new QLabel(label2Text(), this);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTwipsGeometry(Label2, 3840, 240, 3015, 2175);
    Command2 = new QPushButton(QStringLiteral("Cancela"), this);
    setTwipsGeometry(Command2, 720, 2640, 1215, 375);
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    setTwipsGeometry(Command1, 2400, 2640, 1215, 375);
    Label3 = new QLabel(QStringLiteral("Por Favor Aguarde !"), this);
    Label3->setStyleSheet(QStringLiteral("color: #ff0000"));
    setTwipsGeometry(Label3, 4080, 2640, 2295, 375);
    Label3->hide();
    Label1 = new QLabel(this);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTwipsGeometry(Label1, 720, 3360, 6135, 255);

    // Each row creates a right-aligned caption and a selectable, wrapping value label. The value
    // goes into the member the row points to, and the caption goes into FileCaption at the same
    // index. The trail row is taller because its value can hold more than one line.
    const struct {
        QLabel** value;
        const char* name;
        const char* caption;
        int top, height;
    } details[] = {
        {&FileModel, "FileModel", "Modelo :", 240, 255},
        {&FileSlot, "FileSlot", "Controlador :", 540, 255},
        {&FileStart, "FileStart", "Início :", 840, 255},
        {&FileOutcome, "FileOutcome", "Resultado :", 1140, 255},
        {&FileVerdict, "FileVerdict", "Trilha :", 1440, 975},
    };
    for (std::size_t i = 0; i < std::size(details); ++i) {
        const auto& d = details[i];
        auto* caption = new QLabel(QString::fromUtf8(d.caption), this);
        caption->setObjectName(QLatin1String(d.name) + QStringLiteral("Caption"));
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        setTwipsGeometry(caption, kDetailsLeft, d.top, kCaptionWidth, 255);
        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(d.name));
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTwipsGeometry(value, kValueLeft, d.top, kValueWidth, d.height);
        caption->setBuddy(value);
        *d.value = value;
        FileCaption[i] = caption;
    }
    // Every selection change restarts this 150 ms single-shot timer, so moving quickly through the
    // list reads only the file where the selection stops.
    FileTimer.setSingleShot(true);
    FileTimer.setInterval(150);
    connect(&FileTimer, &QTimer::timeout, this, &Form13::FileTimer_Timer);

    connect(File1, &QListWidget::itemSelectionChanged, this, &Form13::File1_Click);
    // Activating an item acts the same as Ok.
    connect(File1, &QListWidget::itemActivated, this, &Form13::Command1_Click);
    connect(Command1, &QPushButton::clicked, this, &Form13::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form13::Command2_Click);
}

void Form13::Form_Load() {
    platform::centreOnScreen(this);
    refreshList();
    File1_Click();
}

void Form13::showEvent(QShowEvent* e) {
    refreshList();
    QWidget::showEvent(e);
}

void Form13::changeEvent(QEvent* e) {
    // Refreshing on activation picks up files written while another window had the focus.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) refreshList();
    QWidget::changeEvent(e);
}

void Form13::refreshList() {
    // The selection is kept by name, because the list is rebuilt from scratch.
    const QString keep = selectedName();
    QDir folder(platform::resolvePath(DataPath));
    // Only names matching the data file patterns are listed, sorted by name without regard to
    // case.
    const QStringList names =
        folder.entryList(records::DataFilePatterns(), QDir::Files, QDir::Name | QDir::IgnoreCase);
    // The blocker stops clear, addItems and select from each firing File1_Click; it runs once at
    // the end instead.
    const QSignalBlocker quiet(File1);
    File1->clear();
    File1->addItems(names);
    // A kept name that is no longer in the folder leaves nothing selected, so the details stay
    // blank and no read is scheduled.
    if (!keep.isEmpty()) select(keep);
    File1_Click();  // the folder may have changed under the same name
}

bool Form13::select(const QString& fileName) {
    const auto found = File1->findItems(fileName, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    File1->setCurrentItem(found.first());
    return true;
}

QString Form13::selectedName() const {
    const QList<QListWidgetItem*> selected = File1->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void Form13::File1_Click() {
    const QString name = selectedName();
    // The path line shows the folder alone when nothing is selected.
    Label1->setText(name.isEmpty() ? DataPath : records::joinDataPath(DataPath, name));
    // Nothing of the file before stays beside the new one while it is read.
    for (QLabel* v : {FileModel, FileSlot, FileStart, FileOutcome, FileVerdict})
        showValue(v, QString(),
                  v == FileModel     ? QStringLiteral("Modelo")
                  : v == FileSlot    ? QStringLiteral("Controlador")
                  : v == FileStart   ? QStringLiteral("Início")
                  : v == FileOutcome ? QStringLiteral("Resultado")
                                     : QStringLiteral("Trilha"),
                  {});
    // Calling start on a running timer restarts its interval.
    if (!name.isEmpty()) FileTimer.start();
}

void Form13::FileTimer_Timer() {
    // The name is taken again when the timer fires, since the selection may have changed or
    // emptied since it started.
    const QString name = selectedName();
    if (name.isEmpty()) return;
    const QString path = records::joinDataPath(DataPath, name);
    // The header only: a year of two-day files lists at once.
    QFile f(platform::resolvePath(path));
    std::optional<records::DataFile> header;
    // With maxRecords 0, parseDataFile stops before the first record, so the first 512 bytes are
    // enough. A file that will not open leaves header empty.
    if (f.open(QIODevice::ReadOnly)) header = records::parseDataFile(f.read(512), 0);
    const auto number = [](const std::optional<int>& v) {
        return v ? QString::number(*v) : kUnreadable;
    };
    QString model = kUnreadable;
    // A code that dataLayout gives no page name for is shown as unknown, with its number. A
    // missing or garbled code stays "ilegível".
    if (header && header->headerCode) {
        const char* page = dataLayout(*header->headerCode).pageName;
        model = page ? QString::fromUtf8(page)
                     : QStringLiteral("código %1 desconhecido").arg(*header->headerCode);
    }
    const QString missing = QStringLiteral("arquivo não pôde ser lido");
    // When the file could not be opened, only the model line says so; the controller and start
    // lines stay blank.
    showValue(FileModel, header ? model : missing, QStringLiteral("Modelo"), name);
    showValue(FileSlot, header ? number(header->slot) : QString(), QStringLiteral("Controlador"),
              name);
    showValue(FileStart, header ? (header->date.isEmpty() ? kUnreadable : header->date) : QString(),
              QStringLiteral("Início"), name);

    const records::CycleTrail trail = records::ReadCycleTrail(path);
    QString outcome = trail.outcome;
    // Red bold is the default. It is kept for an outcome not recorded in the trail and for any
    // outcome other than completed (green) or running (blue).
    QString outcomeStyle = QStringLiteral("color: #A00000; font-weight: bold;");
    if (outcome.isEmpty())
        outcome = QStringLiteral("não registrado na trilha");
    else if (outcome == audit::outcome::Completed)
        outcomeStyle = QStringLiteral("color: #006000; font-weight: bold;");
    else if (outcome == records::kCycleRunning)
        outcomeStyle = QStringLiteral("color: #0000FF; font-weight: bold;");
    showValue(FileOutcome, outcome, QStringLiteral("Resultado"), name, outcomeStyle);
    // The verification line comes first, followed on a new line by the broken-trail text when
    // there is one. The whole value is red bold when the trail warns.
    QStringList verdict{trail.verification};
    if (!trail.trailBroken.isEmpty()) verdict << trail.trailBroken;
    showValue(FileVerdict, verdict.join(QLatin1Char('\n')), QStringLiteral("Trilha"), name,
              trail.warns() ? QStringLiteral("color: #A00000; font-weight: bold;") : QString());
}

void Form13::Command1_Click() {
    // A second "Ok" (or "Cancela") while the first one waits for the operator or lets
    // events run would pull the buffers or this window away from under it.
    if (busy_) return;
    const QString name = selectedName();
    if (name.isEmpty()) {
        platform::MsgBox(records::NoFileText(), platform::Buttons::Ok, platform::Icon::Warning,
                         records::kReportsTitle);
        return;
    }
    // busy_ covers both the load and the opening of the windows; Cancela and closing the window
    // are ignored meanwhile.
    busy_ = true;
    const bool loaded = records::LoadReport(records::joinDataPath(DataPath, name));
    // When loading fails, the list is read again so that a file gone from the folder drops out.
    if (loaded)
        records::OpenReports(ReportKind);
    else
        refreshList();
    busy_ = false;
}

void Form13::Command2_Click() {
    if (!busy_) unload();
}

void Form13::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window open while Ok is still running.
    if (busy_) return e->ignore();
    SingleForm::closeEvent(e);
}

void records::OpenReports(int kind) {
    // The report windows that were open are noted before they are closed. The pressure window
    // counts only when the loaded model has a pressure graph.
    const bool numeric = Form3::loaded(), graph = Form11::loaded(),
               pressure = Form12::loaded() && dataLayout(ReportModel).hasPressureGraph();
    Form3::unload();
    CloseGraphs();
    // Reopens what was open, then the window for the requested kind. Kind 0 always gives the graph
    // window and kind 1 the numeric one, each with the other window if it was open before. Any
    // other kind reopens only what was open. The kind checks skip here the window the end of the
    // method shows anyway, so it is not shown twice.
    if (numeric && kind != 1) Form3::get().show();
    if (graph && kind != 0) Form11::get().show();
    if (pressure) Form12::get().show();
    if (kind == 0)
        Form11::get().show();
    else if (kind == 1)
        Form3::get().show();
}

void InstallReportWindows() {
    // The report-selection hook shows the Form13 that Form13::get() returns.
    Hooks.OpenReportSelection = [] { Form13::get().show(); };
}
