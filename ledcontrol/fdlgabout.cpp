/*
 * An about dialog for the LED control that shows the product name with its version, the computer's
 * memory figures and a fixed notice. The constructor builds the picture, labels and OK button,
 * places them in a fixed-size grid, and then calls Form_Load. Form_Load reads the file at
 * memInfoPath, turns it into a MemoryStatus with parseMemInfo, and formats that with memoryText.
 * If the file cannot be opened or lacks a needed key, only the notice is shown, and a warning box
 * gives the reason.
 */
#include "ledcontrol/fdlgabout.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "ledcontrol/glyphs.h"
#include "ledcontrol/vantaledctl.h"

namespace vantaled {

namespace {

// Shown under the memory lines, or on its own when the memory status cannot be read.
const char* const kNotice =
    "Vanta Software LED Control is made and maintained by Vanta Software.\n"
    "Copyright (C) Vanta Software. All rights reserved.\n"
    "This control may be distributed freely with the programs that use it.\n"
    "It is provided as is, without warranty of any kind.";

// A number as general text with a blank where a sign would stand.
QString numberText(double v) {
    // Up to 15 significant digits, with a leading blank for values that are not negative: 2048
    // gives " 2048", and -1.5 gives "-1.5".
    const QString s = QString::number(v, 'g', 15);
    return v < 0 ? s : QLatin1Char(' ') + s;
}

}  // namespace

// Reads "Key: value" lines, and a value ending in " kB" is multiplied by 1024, so every field is
// in bytes. "MemTotal:   16384 kB" gives 16777216. Lines without a colon or with a non-numeric
// value are skipped, and a repeated key keeps its last value.
std::optional<MemoryStatus> parseMemInfo(const QByteArray& meminfo, QString* error) {
    std::optional<quint64> total, avail, free, swapTotal, swapFree;
    for (const QByteArray& line : meminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray key = line.left(colon);
        QByteArray value = line.mid(colon + 1).trimmed();
        quint64 scale = 1;
        if (value.endsWith(" kB")) {
            value.chop(3);
            scale = 1024;
        }
        bool ok = false;
        const quint64 n = value.trimmed().toULongLong(&ok) * scale;
        if (!ok) continue;
        if (key == "MemTotal")
            total = n;
        else if (key == "MemAvailable")
            avail = n;
        else if (key == "MemFree")
            free = n;
        else if (key == "SwapTotal")
            swapTotal = n;
        else if (key == "SwapFree")
            swapFree = n;
    }
    // Without MemAvailable, MemFree stands in for the available physical memory.
    if (!avail) avail = free;
    // All four figures are required, and the error text is written only when the caller passed a
    // place for it.
    if (!total || !avail || !swapTotal || !swapFree) {
        if (error) *error = QStringLiteral("The memory status of this computer cannot be read.");
        return std::nullopt;
    }
    return MemoryStatus{*total, *avail, *swapTotal, *swapFree};
}

// Each byte count is divided by 1024 before it is printed, so 16777216 bytes appears as "Physical
// RAM:  16384k". The doubled space comes from numberText's sign blank.
QString memoryText(const MemoryStatus& m) {
    auto k = [](quint64 bytes) { return numberText(double(bytes) / 1024); };
    return QStringLiteral("Physical RAM: ") + k(m.totalPhys) + QStringLiteral("k (") +
           k(m.availPhys) + QStringLiteral("k available)\nSwapfile: ") + k(m.totalPageFile) +
           QStringLiteral("k (") + k(m.availPageFile) + QStringLiteral("k available)");
}

fdlgAbout::fdlgAbout(QWidget* parent, const QString& memInfoPath) : QDialog(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    picture = new QLabel(this);
    picture->setPixmap(
        QPixmap::fromImage(makeBadge(QSize(94, 84), QStringLiteral("LED"), 4, LedColour::Green)));
    picture->setFixedSize(94, 84);

    lblTitle = new QLabel(this);
    QFont f = lblTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    lblTitle->setFont(f);
    QPalette blue = lblTitle->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 0xc0));
    lblTitle->setPalette(blue);

    lblAbout = new QLabel(this);
    // Plain text, so that values read from the file are never taken as markup.
    lblAbout->setTextFormat(Qt::PlainText);
    lblAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setToolTip(QStringLiteral("Press to continue"));
    // As the default button, OK is pressed by Enter from anywhere in the dialog.
    cmdOK->setDefault(true);
    cmdOK->setMinimumWidth(90);
    cmdOK->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #ffb4b4; color: black; border: 1px solid #a05050;"
        " border-radius: 3px; padding: 5px 20px; }"
        "QPushButton:pressed { background-color: #f08c8c; }"
        "QPushButton:focus { border: 2px solid #703030; }"));
    connect(cmdOK, &QPushButton::clicked, this, &fdlgAbout::cmdOK_Click);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblAbout, 1, 1);
    grid->addWidget(cmdOK, 2, 1, Qt::AlignRight);
    // The dialog takes the size of its contents and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Form_Load runs last because it fills labels created above. Any warning box it raises
    // therefore appears during construction, before the caller's exec.
    Form_Load(memInfoPath);
}

void fdlgAbout::Form_Load(const QString& memInfoPath) {
    const QString product = QString::fromUtf8(kProductName);
    setWindowTitle(QStringLiteral("About ") + product);
    lblAbout->setToolTip(windowTitle());
    lblTitle->setText(product + QStringLiteral(" Version Number ") + versionNumber());

    QString error;
    std::optional<MemoryStatus> memory;
    QFile file(memInfoPath);
    // If the open fails, the file's own error string is what the warning box shows.
    if (file.open(QIODevice::ReadOnly))
        memory = parseMemInfo(file.readAll(), &error);
    else
        error = file.errorString();

    if (memory) {
        lblAbout->setText(memoryText(*memory) + QStringLiteral("\n\n") +
                          QString::fromUtf8(kNotice));
    } else {
        lblAbout->setText(QString::fromUtf8(kNotice));
        QMessageBox::warning(this, product, error);
    }
}

void fdlgAbout::cmdOK_Click() {
    // Closes the dialog, and exec returns Accepted.
    accept();
}

}  // namespace vantaled
