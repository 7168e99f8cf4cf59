#pragma once
// The journal as the publisher's outbox: lines are read from the journal files as they
// stand, sent from a durable cursor, and the cursor moves only when the archive confirms
// them committed. Nothing is kept here that the journal does not hold.
#include <QHash>
#include <QList>
#include <QString>
#include <compare>
#include <optional>

#include "plant/wire.h"

namespace station {

// Every line up to `line` of `journal`, and of every journal named before it.
struct Position {
    QString journal;  // empty: before every journal
    qint64 line = 0;
    std::strong_ordering operator<=>(const Position& o) const {
        if (auto c = journal.compare(o.journal); c != 0) return c <=> 0;
        return line <=> o.line;
    }
    bool operator==(const Position&) const = default;
};

class Outbox {
  public:
    // The cursor file (a real path): "journal line", written whole each time it moves.
    explicit Outbox(const QString& cursorFile);

    // The folder whose journals are sent (a real path).
    void setFolder(const QString& folder) { folder_ = folder; }

    Position cursor() const { return cursor_; }
    Position sent() const { return sent_; }
    qint64 inFlight() const;

    // The lines after sent(), at most maxLines of one journal; none when nothing more is
    // written. They count as in flight until confirmed or rewound.
    std::optional<plant::TrailBatch> next(const QString& station, int maxLines);
    // The archive's confirmation; true when the cursor moved (and was kept on disk).
    bool confirm(const Position& p);
    // Everything after the cursor is sent again.
    void rewind();
    // Lines written after the cursor.
    qint64 waiting();

  private:
    QString path(const QString& journal) const { return folder_ + QLatin1Char('/') + journal; }
    qint64 offsetOf(const QString& journal, qint64 line) const;
    qint64 linesIn(const QString& journal);

    QString cursorFile_, folder_;
    Position cursor_, sent_;
    qint64 sentOffset_ = 0;  // bytes of sent_.journal up to sent_.line
    struct Batch {
        Position end;
        qint64 lines;
    };
    QList<Batch> flight_;
    struct Count {
        qint64 bytes = 0, lines = 0;
    };
    QHash<QString, Count> counts_;
};

// A journal line with what the archive keeps beside it: its code, the header or record a
// "registro gravado" line names (read back from the data file's bytes, when they still hash
// as the line says), and the data file of a "fim de ciclo" line as it stands. folder: the
// journal's (a real path), where a file named without a folder lies.
plant::TrailLine TrailLineOf(qint64 n, const QByteArray& text, const QString& folder);

// A record's values (as written in the data file) by name and unit, as the reports show them.
QList<plant::Value> ValuesOf(int headerCode, const QList<std::optional<qint64>>& written);

}  // namespace station
