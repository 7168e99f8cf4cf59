#pragma once
// The journal as the publisher's outbox: lines are read from the journal files as they
// stand, sent from a durable cursor, and the cursor moves only when the archive confirms
// them committed. Nothing is kept here that the journal does not hold.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <compare>
#include <optional>

#include "plant/wire.h"

namespace station {

// Every line up to `line` of `journal`, and every line the chain holds before it (by entry
// number: a clock set back writes into an older month's file after a newer one).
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
    // The cursor file (a real path): "journal line", then the station's name and the
    // folder whose trail it follows, written whole each time it moves. A file kept for
    // another station's name is not this one's: its trail starts from the first line.
    explicit Outbox(const QString& cursorFile, const QString& station = {});

    // The data folder in use (a real path). Its journals are sent when the cursor follows
    // it, or follows none yet.
    void setFolder(const QString& folder);
    // The data folder changed: its trail is a chain of its own, whose files and lines the
    // archive holds from the first folder under this station's name. The folder left is
    // sent to its end; the new one only under another station name.
    bool moved() const { return current_ != ownFolder_; }

    Position cursor() const { return cursor_; }
    Position sent() const { return sent_; }
    qint64 inFlight() const;

    // The lines after sent() in the chain's order, at most maxLines of one journal; none
    // when nothing more is written. They count as in flight until confirmed or rewound.
    std::optional<plant::TrailBatch> next(const QString& station, int maxLines);
    // The archive's confirmation; true when the cursor moved (and was kept on disk).
    bool confirm(const Position& p);
    // Everything after the cursor is sent again.
    void rewind();
    // Lines written after the cursor.
    qint64 waiting();

  private:
    // A line's place in the chain: its entry number (or the last one before it in its
    // file, for a line without one), then its journal and line.
    struct Key {
        qint64 seq = 0;
        QString journal;
        qint64 line = 0;
    };
    static bool before(const Key& a, const Key& b);
    // How far into one journal: whole lines, their bytes, the last entry number among them.
    struct Mark {
        qint64 lines = 0;  // -1: not counted yet
        qint64 bytes = 0;
        qint64 seq = 0;
    };
    using Marks = QMap<QString, Mark>;

    QString path(const QString& journal) const { return folder_ + QLatin1Char('/') + journal; }
    void mark();
    Marks marksUpTo(const Position& p, Key* key) const;
    Mark markUpTo(const QString& journal, const Key& key, qint64 most = -1) const;
    void count(const QString& journal, Mark& m) const;

    QString cursorFile_, station_, folder_;
    QString ownFolder_;  // the folder the cursor follows, whose journals are read
    QString current_;    // the data folder in use
    Position cursor_, sent_;
    bool marked_ = false;  // the marks below found for the folder
    Key cursorKey_, sentKey_;
    Marks cursorAt_, sentAt_;
    struct Batch {
        Position end;
        Key key;
        qint64 lines;
        Marks at;  // sentAt_ after it
    };
    QList<Batch> flight_;
    struct Count {
        qint64 from = 0, bytes = 0, lines = 0;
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
