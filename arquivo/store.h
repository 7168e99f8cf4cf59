#pragma once
// The plant's archive in PostgreSQL: its schema's migrations, and each batch of trail
// messages checked against its station's chain and committed in one transaction.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <variant>

#include "plant/wire.h"

struct pg_conn;

namespace arquivo {

// A message as it came off the broker: its topic's station and what its bytes say.
struct Incoming {
    QString station;
    std::variant<plant::TrailBatch, plant::Refusal> read;
    qsizetype bytes = 0;
    QByteArray payload;  // a refused message's bytes
};
Incoming Receive(const QString& station, const QByteArray& payload);

struct Committed {
    QString station;
    plant::Confirmation confirmation;
};

struct BatchOutcome {
    bool ok = false;  // false: rolled back, nothing of it kept
    QString error;
    QList<Committed> confirmations;  // one a station whose position is known
    qint64 inserted = 0;             // lines new to the archive
    int findings = 0;
};

class Store {
  public:
    Store();
    ~Store();
    // Connects; false with the server's reason.
    bool connect(const QString& conninfo, QString* error);
    bool connected() const;
    // Applies every migration of `folder` (NNN_name.sql) above the schema's version, all in
    // one transaction; false with the reason, and nothing applied.
    bool migrate(const QString& folder, QString* error);
    BatchOutcome commit(const QList<Incoming>& batch);

  private:
    // careful: every row through ON CONFLICT DO NOTHING.
    BatchOutcome write(const QList<Incoming>& batch, bool careful);
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace arquivo
