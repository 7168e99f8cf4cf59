#pragma once
// The plant file, C:\ZUNO\planta.conf beside ZUNO.CFG (zuno(1)):
//   [planta]
//   host=broker.hospital.local   port=1883 (8883 with ca_file)
//   station=sala1                user=sala1 (the station's name when absent)
//   password_file=/etc/zuno/senha-sala1   its first line
//   ca_file=...  cert_file=...  key_file=...   TLS, optional
// No file: the program is a single station and opens no socket.
#include <QString>
#include <optional>

namespace station {

inline const QString kPlantFile = QStringLiteral("C:\\ZUNO\\planta.conf");
// Where the publisher keeps how far the archive confirmed the journal.
inline const QString kCursorFile = QStringLiteral("C:\\ZUNO\\planta.cursor");

struct PlantConfig {
    QString host;
    int port = 1883;
    QString station, user, password;
    QString caFile, certFile, keyFile;
};

struct PlantFile {
    bool present = false;
    std::optional<PlantConfig> config;  // none while absent or wrong
    QString error;                      // what is wrong, naming the file
};

PlantFile ReadPlantFile(const QString& path);

}  // namespace station
