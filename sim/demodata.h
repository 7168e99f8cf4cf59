#pragma once
// Recorded cycles for a demo: one finished cycle of every installed controller,
// simulated at its model's own lengths and written by the program's minute logger on a
// set clock, as the program would have recorded it.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sim {

struct DemoCycles {
    enum Outcome { Written, LeftAlone, Failed } outcome = Failed;
    QStringList files{};  // program paths of the files written, as the cycles began
    QString why{};        // for LeftAlone and Failed
};

// Installation, transducer scale, data folder and letters come from the configuration
// file of the prefix, which the logger updates as the program does. The cycles start at
// firstStart, ten minutes apart in slot order. A data folder that holds anything is
// left alone.
DemoCycles WriteDemoCycles(const QDateTime& firstStart);

}  // namespace sim
