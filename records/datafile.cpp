#include "records/datafile.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "platform/format.h"
#include "platform/paths.h"
#include "platform/seqfile.h"

using namespace ZUNO1;

namespace records {

int headerCode(int model) {
    const ModelRow* m = findModel(model);
    return m && m->file ? m->file->headerCode : 0;
}

int recordLength(int headerCode) {
    return dataLayout(headerCode).recordLength();
}

QString dataFileBaseName(const QDateTime& created, QChar letter, int slot, int model) {
    return platform::FormatDate(created, QStringLiteral("yymmdd")) + letter +
           QString::number(slot) + fileExtension(model);
}

static bool isDrivePath(const QString& path) {
    return path.contains(QLatin1Char('\\')) || (path.size() >= 2 && path[1] == QLatin1Char(':'));
}

QString joinDataPath(const QString& folder, const QString& fileName) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder + fileName;
    return folder + (isDrivePath(folder) ? QLatin1Char('\\') : QLatin1Char('/')) + fileName;
}

QString folderOf(const QString& programPath) {
    const qsizetype cut = std::max(programPath.lastIndexOf(QLatin1Char('\\')),
                                   programPath.lastIndexOf(QLatin1Char('/')));
    return programPath.left(cut + 1);
}

// Whole hundredths or percent: a product within 1e-9 of a whole number is that number.
// Every value written fits 16 bits.
static qint64 wholeValue(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<qint64>(std::clamp(platform::FloorTolerant(v), -32768.0, 32767.0));
}

// A record value after the six temperatures.
static qint64 recorded(Recorded what, int slot) {
    switch (what) {
        case Recorded::OuterPressure:
            return wholeValue(OuterPressure[slot] * 100);
        case Recorded::InnerPressure:
            return wholeValue(InnerPressure[slot] * 100);
        case Recorded::Humidity:
            return wholeValue(Humidity[slot]);
        case Recorded::Temp7:
            return Temp7[slot];
        case Recorded::Nothing:
            break;
    }
    return 0;
}

QList<qint64> recordValues(int slot, int model) {
    const DataLayout& layout = dataLayout(headerCode(model));
    QList<qint64> v{Temp1[slot],
                    Temp2[slot],
                    Temp3[slot],
                    Temp4[slot],
                    Temp5[slot],
                    Temp6[slot],
                    recorded(layout.value7, slot),
                    recorded(layout.value8, slot)};
    v.resize(layout.recordLength());
    return v;
}

// Exactly 11 characters; a line break inside would shift every later field.
static QString lotField(const QString& lot) {
    if (lot.isEmpty()) return QString(kLotLength, QChar(0));
    QString out = lot.left(kLotLength).leftJustified(kLotLength, QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QByteArray headerBytes(int slot, int model, const QString& lot, const QDateTime& created) {
    const int code = headerCode(model);
    QByteArray out = platform::NumberLine(slot) + platform::NumberLine(code);
    if (dataLayout(code).lotLine) out += platform::TextLine(lotField(lot));
    out += platform::TextLine(platform::GeneralDate(created));
    return out;
}

QByteArray recordBytes(const QList<qint64>& values) {
    QByteArray out;
    for (qint64 v : values) out += platform::NumberLine(v);
    return out;
}

// --- reading ---------------------------------------------------------------------

QString DataFile::reportLot() const {
    if (!lotLine || !lotLine->startsWith(QLatin1Char('L')))
        return QString(kLotLength, QLatin1Char(' '));
    return lotLine->mid(1, kLotLength - 1).leftJustified(kLotLength, QLatin1Char(' '));
}

static bool onlyBlanksFrom(const QByteArray& bytes, qsizetype pos) {
    for (qsizetype i = pos; i < bytes.size(); ++i)
        if (!QByteArrayView(" \t\r\n").contains(bytes[i])) return false;
    return true;
}

namespace {

// Lines of a data file; numbers skip blanks around them.
class Lines {
  public:
    explicit Lines(const QByteArray& bytes) : bytes_(bytes) {}

    std::optional<QString> line() {
        const std::optional<QByteArrayView> l = rawLine();
        if (!l) return std::nullopt;
        return QString::fromLatin1(*l);
    }
    // A whole number of 16 bits, as the logger writes every number; anything else
    // ("nan", "inf", a fraction, text, a blank line) cannot be read.
    std::optional<int> number() {
        const std::optional<QByteArrayView> l = rawLine();
        if (!l) return std::nullopt;
        bool ok = false;
        const double v = l->trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v != std::floor(v) || !platform::FitsInt16(v))
            return std::nullopt;
        return int(v);
    }
    bool atEnd() const { return onlyBlanksFrom(bytes_, pos_); }
    // The last line read had its line end (a line without one may be cut short).
    bool lineEnded() const { return ended_; }
    // Lines read so far.
    qsizetype lineNumber() const { return lines_; }

  private:
    std::optional<QByteArrayView> rawLine() {
        if (pos_ >= bytes_.size()) return std::nullopt;
        qsizetype end = pos_;
        while (end < bytes_.size() && bytes_[end] != '\r' && bytes_[end] != '\n') ++end;
        const QByteArrayView out(bytes_.constData() + pos_, end - pos_);
        ended_ = end < bytes_.size();
        pos_ = end;
        ++lines_;
        if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
            // CR CR LF is one line end; a CR not followed by LF ends its line alone.
            qsizetype crs = pos_;
            while (crs < bytes_.size() && bytes_[crs] == '\r') ++crs;
            pos_ = crs < bytes_.size() && bytes_[crs] == '\n' ? crs : pos_ + 1;
        }
        if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        return out;
    }

    QByteArray bytes_;
    qsizetype pos_ = 0;
    qsizetype lines_ = 0;
    bool ended_ = false;
};

}  // namespace

DataFile parseDataFile(const QByteArray& bytes, qsizetype maxRecords) {
    DataFile file;
    Lines in(bytes);
    // A header number the file lacks is as unreadable as one it garbles.
    const auto number = [&] {
        const qsizetype line = in.lineNumber() + 1;
        const std::optional<int> v = in.number();
        if (!v && file.unreadable++ == 0) file.firstUnreadableLine = line;
        return v;
    };
    file.slot = number();
    file.headerCode = number();
    std::optional<QString> third = in.line();
    const bool lotLine = file.headerCode && dataLayout(*file.headerCode).lotLine;
    if (third && (lotLine || third->startsWith(QLatin1Char('L')))) {
        file.lotLine = third;
        third = in.line();
    }
    if (third) {
        qsizetype lead = 0;
        while (lead < third->size() && (*third)[lead] == QLatin1Char(' ')) ++lead;
        file.date = third->mid(lead);
    }
    file.headerLines = in.lineNumber();
    const int length = file.recordLength();
    // At least four bytes a value (" 0 " and a line end).
    file.records.reserve(std::min<qsizetype>(maxRecords, bytes.size() / (4 * length) + 1));
    while (!in.atEnd()) {
        if (file.records.size() >= maxRecords) {
            file.moreRecords = true;
            break;
        }
        DataRecord r;
        const int unreadableBefore = file.unreadable;
        const qsizetype firstBefore = file.firstUnreadableLine;
        int i = 0;
        for (; i < length && !in.atEnd(); ++i) {
            const std::optional<int> v = number();
            if (v) r.values[i] = *v;
        }
        // The file ends inside it: a write cut short, or one still under way. Its values
        // are told apart from the unreadable ones.
        if (i < length || !in.lineEnded()) {
            file.cutValues = i;
            file.unreadable = unreadableBefore;
            file.firstUnreadableLine = firstBefore;
            break;
        }
        file.records.append(r);
    }
    return file;
}

std::optional<DataFile> readDataFile(const QString& programPath, qsizetype maxRecords) {
    QFile f(platform::resolvePath(programPath));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return parseDataFile(bytes, maxRecords);
}

}  // namespace records
