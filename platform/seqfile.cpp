/*
 * Writes numbers and texts as Latin-1 lines ending in CR LF, and reads them back through
 * SeqReader, which walks one byte array with a single position. line(), field() and number() each
 * start where the previous call stopped, so they may be mixed freely; each leaves the position
 * just past the comma or the one line end that closed its item.
 */
#include "platform/seqfile.h"

#include <QLocale>

namespace platform {

QByteArray NumberLine(long long value) {
    // The sign is written as '-' or a blank in front of the digits: 5 gives " 5 \r\n" and -5 gives
    // "-5 \r\n".
    const QByteArray digits = QByteArray::number(value < 0 ? -value : value);
    return (value < 0 ? "-" : " ") + digits + " \r\n";
}

QByteArray TextLine(const QString& text) {
    return text.toLatin1() + "\r\n";
}

// Blanks as trimming sees them (form feed, NBSP …), so a quote after any of them
// still opens a quoted text.
static bool isBlank(char c) {
    return QChar::fromLatin1(c).isSpace();
}
static bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool SeqReader::atEnd() const {
    return pos_ >= data_.size();
}

std::optional<QString> SeqReader::line() {
    if (atEnd()) return std::nullopt;
    qsizetype end = pos_;
    while (end < data_.size() && !isLineEnd(data_[end])) ++end;
    const QString out = QString::fromLatin1(data_.mid(pos_, end - pos_));
    pos_ = end;
    // A CR, an LF or a CR LF pair counts as one line end, so "a\r\nb" and "a\nb" both read "a"
    // then "b"; an empty line reads as an empty string, not nullopt.
    if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    return out;
}

std::optional<QString> SeqReader::field() {
    // Blank lines between fields are skipped like blanks.
    while (pos_ < data_.size() && (isBlank(data_[pos_]) || isLineEnd(data_[pos_]))) ++pos_;
    if (atEnd()) return std::nullopt;
    QString out;
    if (data_[pos_] == '"') {
        // A quote left open ends with its line: it never takes the fields below.
        qsizetype stop = pos_ + 1;
        while (stop < data_.size() && data_[stop] != '"' && !isLineEnd(data_[stop])) ++stop;
        out = QString::fromLatin1(data_.mid(pos_ + 1, stop - pos_ - 1));
        // The closing quote is stepped over when present; anything after it up to the comma or
        // line end is dropped, so "\"ab\" x," reads ab.
        pos_ = stop < data_.size() && data_[stop] == '"' ? stop + 1 : stop;
        while (pos_ < data_.size() && data_[pos_] != ',' && !isLineEnd(data_[pos_])) ++pos_;
    } else {
        qsizetype end = pos_;
        while (end < data_.size() && data_[end] != ',' && !isLineEnd(data_[end])) ++end;
        // Leading blanks were skipped above, and trimming removes trailing ones, so " 12 ," reads
        // "12".
        out = QString::fromLatin1(data_.mid(pos_, end - pos_)).trimmed();
        pos_ = end;
    }
    // A comma leaves the rest of the line for the next call; otherwise one line end is consumed.
    if (pos_ < data_.size() && data_[pos_] == ',') {
        ++pos_;
    } else {
        if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
        if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    }
    return out;
}

std::optional<double> SeqReader::number() {
    const std::optional<QString> f = field();
    if (!f) return std::nullopt;
    return toNumber(*f);
}

std::optional<double> SeqReader::toNumber(const QString& field) {
    bool ok = false;
    // The C locale reads '.' as the decimal point whatever the system's locale, so " 5 " written
    // by NumberLine reads back as 5.
    const double v = QLocale::c().toDouble(field.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace platform
