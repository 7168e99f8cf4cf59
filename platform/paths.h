#pragma once
// The program names C:\ZUNO\ZUNO.CFG, C:\ZUNO\ and COM1/COM2; they live under a prefix
// folder ($ZUNO_PREFIX, else ~/.zuno): drive_c/ and dosdevices/com1|com2. Another drive
// letter is the link dosdevices/<letter in lower case>: ("dosdevices/d:" for D:), made by
// whoever installs the drive.
#include <QString>

namespace platform {

QString prefix();
// Makes drive_c/ZUNO/ and the COM links on first use, and registers the components
// found beside the executable.
void preparePrefix();
// C:\... resolves under drive_c, another drive's X:\... under the link dosdevices/x:
// (existing names matched without regard to case); a drive without its link leads where
// nothing can be found or made. Any other path is used as it stands.
QString resolvePath(const QString& programPath);
// The drive letter a path begins with ("D:\DADOS" gives 'D'); null for a path without one.
QChar driveOf(const QString& programPath);
// Where a drive's link is looked for: <prefix>/dosdevices/d: (C: is drive_c whatever it says).
QString driveLink(QChar drive);
// C:, or a drive whose link leads to a folder.
bool driveAvailable(QChar drive);
// Device path of COM1 or COM2: <prefix>/dosdevices/comN.
QString comDevice(int port);

}  // namespace platform
