/*
 * Reads the [planta] group of the plant file into a PlantConfig. An absent file is reported as not
 * present. Otherwise the first failed check sets an error prefixed with the file's path and leaves
 * config empty.
 */
#include "station/plantfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "plant/wire.h"

namespace station {

PlantFile ReadPlantFile(const QString& path) {
    PlantFile out;
    // A missing file is not an error: present stays false and the program runs as a single
    // station.
    if (!QFileInfo::exists(path)) return out;
    out.present = true;
    const auto wrong = [&](const QString& what) {
        out.error = QStringLiteral("%1: %2").arg(path, what);
        return out;
    };
    QFile file(path);
    // Opening the file first gives the system's error text for an unreadable file.
    if (!file.open(QIODevice::ReadOnly)) return wrong(file.errorString());
    file.close();
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) return wrong(QStringLiteral("formato inválido"));
    s.beginGroup(QStringLiteral("planta"));
    PlantConfig c;
    c.host = s.value(QStringLiteral("host")).toString().trimmed();
    c.station = s.value(QStringLiteral("station")).toString().trimmed();
    // The user falls back to the station's name when absent.
    c.user = s.value(QStringLiteral("user"), c.station).toString().trimmed();
    c.caFile = s.value(QStringLiteral("ca_file")).toString().trimmed();
    c.certFile = s.value(QStringLiteral("cert_file")).toString().trimmed();
    c.keyFile = s.value(QStringLiteral("key_file")).toString().trimmed();
    if (c.host.isEmpty()) return wrong(QStringLiteral("falta host em [planta]"));
    if (!plant::ValidStation(c.station))
        return wrong(
            QStringLiteral("station ausente ou inválido em [planta] (letras, dígitos, "
                           "'-', '_' e '.')"));
    // The default port is 8883 with a ca_file and 1883 without one; an explicit port in 1..65535
    // overrides either.
    c.port = c.caFile.isEmpty() ? 1883 : 8883;
    if (s.contains(QStringLiteral("port"))) {
        bool ok = false;
        c.port = s.value(QStringLiteral("port")).toString().trimmed().toInt(&ok);
        if (!ok || c.port < 1 || c.port > 65535)
            return wrong(QStringLiteral("port fora de 1..65535"));
    }
    if (const QString p = s.value(QStringLiteral("password_file")).toString().trimmed();
        !p.isEmpty()) {
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly))
            return wrong(QStringLiteral("password_file %1: %2").arg(p, f.errorString()));
        // Only the first line of the password file, trimmed, is used.
        c.password = QString::fromUtf8(f.readLine()).trimmed();
    }
    // Every TLS file named must be readable. cert_file and key_file must be given together, and a
    // client certificate needs a ca_file.
    for (const QString* tls : {&c.caFile, &c.certFile, &c.keyFile})
        if (!tls->isEmpty() && !QFileInfo(*tls).isReadable())
            return wrong(QStringLiteral("%1 não pode ser lido").arg(*tls));
    if (c.certFile.isEmpty() != c.keyFile.isEmpty())
        return wrong(QStringLiteral("cert_file e key_file vão juntos"));
    if (!c.certFile.isEmpty() && c.caFile.isEmpty())
        return wrong(QStringLiteral("cert_file sem ca_file"));
    out.config = c;
    return out;
}

}  // namespace station
