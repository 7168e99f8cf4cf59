// The slot table's reset and the configuration file's reader and text: QtCore only,
// shared with the fuzz targets.
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

#include "platform/format.h"
#include "platform/paths.h"
#include "platform/seqfile.h"
#include "supervisor/frames.h"
#include "supervisor/zuno1.h"

namespace ZUNO1 {

// Zeroes every per-slot array and brings the other globals back to their start values: polling at
// slot 1, a 1000 interval, a speedup of 1, nothing held.
void resetSlotTable() {
    for (auto* a : {&InstalledModel, &FileLetter, &MissedPolls, &CommandCode, &SendFlag, &ReplyFlag,
                    &Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6, &Temp7, &CycleStatus,
                    &CyclePhase, &ParamLow, &ParamHigh, &LoggingActive, &LogCountdown})
        a->fill(0);
    OuterPressure.fill(0);
    InnerPressure.fill(0);
    Humidity.fill(0);
    // Each lot record keeps its fixed length, filled with NUL characters rather than left empty.
    LotRecord.fill(QString(kLotLength, QChar(0)));
    DataFileName.fill(QString());
    CycleEndSeen.fill(false);
    PortChoice = 0;
    DataPath.clear();
    TransducerScale = 0;
    AccessPassword = 0;
    // Row 0 is the staging row, so the poll starts at slot 1.
    PollSlot = 1;
    SelectedSlot = 0;
    CommandValue = 0;
    ReplySlot = 0;
    NormalPollInterval = 1000;
    PollSpeedup = 1;
    PollingHeld = false;
    NewLine.clear();
    ReportKind = 0;
    ReportFile.clear();
    ReportSlot = ReportModel = ReportCount = 0;
    ReportDate.clear();
    for (auto& t : ReportT) t.clear();
    ReportValue7.clear();
    ReportPint.clear();
    GateResult = 0;
    EnteredPassword = 0;
    PresetValues.fill(0);
}

// Copies every decoded value except the slot and the model; the row is chosen by the caller, and
// InstalledModel is left untouched.
void StoreReply(int row, const ReplyValues& r) {
    PerSlot<Integer>* temps[7] = {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6, &Temp7};
    for (std::size_t i = 0; i < 7; ++i) (*temps[i])[row] = r.temp[i];
    OuterPressure[row] = r.outerPressure;
    InnerPressure[row] = r.innerPressure;
    Humidity[row] = r.humidity;
    CycleStatus[row] = r.cycleStatus;
    CyclePhase[row] = r.cyclePhase;
    ParamLow[row] = r.paramLow;
    ParamHigh[row] = r.paramHigh;
}

// --- configuration file ---------------------------------------------------------

namespace {

// The sixteen values as the operator knows them.
QString valueName(int n) {
    // Value 1 is the port, 2..7 the models of slots 1..6, 8..13 their file letters, 14 the path
    // and 15 the scale; any other number is named the password. For example, 9 gives "letra de
    // arquivo do controlador 2".
    if (n == 1) return QStringLiteral("porta serial");
    if (n <= 7) return QStringLiteral("modelo do controlador %1").arg(n - 1);
    if (n <= 13) return QStringLiteral("letra de arquivo do controlador %1").arg(n - 7);
    if (n == 14) return QStringLiteral("pasta dos dados");
    if (n == 15) return QStringLiteral("escala do transdutor");
    return QStringLiteral("senha de acesso");
}

constexpr int kShownField = 40;  // characters of a bad value quoted to the operator

}  // namespace

// A missing file returns false and leaves why empty. A file that exists but cannot be opened gets
// a reason, and isSymLink also covers a link whose target is gone, for which exists() is false.
bool ReadConfig(QString* why) {
    if (why) why->clear();
    const QString path = platform::resolvePath(kConfigPath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // No file at all is a first run, not a fault.
        const QFileInfo info(path);
        if (why && (info.exists() || info.isSymLink()))
            *why = QStringLiteral("o arquivo não pode ser aberto (%1)").arg(file.errorString());
        return false;
    }
    const QByteArray text = file.readAll();
    file.close();
    return ReadConfig(text, why);
}

bool ReadConfig(const QByteArray& text, QString* why) {
    // The fields come in order: port, six models, six letters, path, scale, then the square of the
    // password.
    platform::SeqReader in(text);
    int n = 0;  // number of the value being read, 1..16
    std::optional<QString> value;
    const auto next = [&] {
        ++n;
        value = in.field();
        return value.has_value();
    };
    // fail always returns false, so each check can return it directly; the quoted value is cut at
    // 40 characters, with an ellipsis added.
    const auto fail = [&] {
        if (!why) return false;
        if (!value) {
            *why = QStringLiteral("o arquivo termina antes do valor %1 de 16 (%2)")
                       .arg(n)
                       .arg(valueName(n));
            return false;
        }
        const QString shown =
            value->size() > kShownField ? value->left(kShownField) + QStringLiteral("…") : *value;
        *why = QStringLiteral("o valor %1 de 16 (%2) não é válido: \"%3\"")
                   .arg(n)
                   .arg(valueName(n), shown);
        return false;
    };
    // The text must parse as a number and fit 16 bits, so "40000" fails.
    const auto integer = [&](Integer& field) {
        if (!next()) return false;
        const std::optional<double> v = platform::SeqReader::toNumber(*value);
        const std::optional<int16_t> i = v ? platform::ToInt16(*v) : std::nullopt;
        if (!i) return false;
        field = *i;
        return true;
    };
    // Fields are taken one by one, as they are read; a later failure leaves the
    // earlier ones to the defaults, except TransducerScale, which keeps its value.
    Integer port = 0;
    // Values are staged in locals, so a failure leaves these globals as they were.
    PerSlot<Integer> models{}, letters{};
    if (!integer(port)) return fail();
    for (int s = 1; s <= kSlots; ++s)
        if (!integer(models[s])) return fail();
    for (int s = 1; s <= kSlots; ++s)
        if (!integer(letters[s])) return fail();
    if (!next()) return fail();
    const QString path = *value;
    // TransducerScale is read straight into the global.
    if (!integer(TransducerScale)) return fail();
    if (!next()) return fail();
    const std::optional<double> square = platform::SeqReader::toNumber(*value);
    // sqrt needs a finite, non-negative number.
    if (!square || *square < 0 || !std::isfinite(*square)) return fail();

    PortChoice = port;
    InstalledModel = models;
    FileLetter = letters;
    DataPath = path;
    // The file stores the square: 49688401 gives 7049, and a fractional square is rounded down.
    AccessPassword = std::floor(std::sqrt(*square));
    return true;
}

// Sets only the installation fields; TransducerScale and the rest keep their values. The letter is
// stored as the character code of 'A'.
void ApplyDefaults() {
    for (int s = 1; s <= kSlots; ++s) {
        InstalledModel[s] = 0;
        FileLetter[s] = 'A';
    }
    PortChoice = 0;
    DataPath = QStringLiteral("C:\\ZUNO\\");
    AccessPassword = 7049;
}

// A path the reader would cut, trim or pass over goes in quotes. A quote inside is
// read back as it stands ("&Caminho" refuses quotes; older files may hold one).
static QString pathField(const QString& path) {
    // A path is quoted when it is empty, holds a comma, starts with a quote, or has spaces at
    // either end. "C:\ZUNO\" goes out bare; " D:\x" goes out quoted.
    const bool quote =
        path.isEmpty() || path.contains(',') || path.startsWith('"') || path != path.trimmed();
    return quote ? '"' + path + '"' : path;
}

// Writes the fields in ReadConfig's order, one per line. File letters go out as numbers, so 'A' is
// written as 65.
QByteArray ConfigText() {
    QByteArray text;
    text += platform::TextLine(QString::number(PortChoice));
    for (int s = 1; s <= kSlots; ++s)
        text += platform::TextLine(QString::number(InstalledModel[s]));
    for (int s = 1; s <= kSlots; ++s) text += platform::TextLine(QString::number(FileLetter[s]));
    text += platform::TextLine(pathField(DataPath));
    text += platform::TextLine(QString::number(TransducerScale));
    // The password is written as its square in the C locale, so ReadConfig's square root gives it
    // back whatever the user's locale is.
    text += platform::TextLine(QLocale::c().toString(AccessPassword * AccessPassword, 'f',
                                                     QLocale::FloatingPointShortest));
    return text;
}

}  // namespace ZUNO1
