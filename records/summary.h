#pragma once
// The cycle summary beside the numeric report and on its first printed page: start, end
// and duration as the trail has them, outcome and verdict, each temperature channel over
// the sterilizing phase, the lethality figure of the steam sterilizers (F0) and of the
// washer (A0) with its rule, and the presets in force.
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

#include "records/reports.h"

namespace records {

// Equivalent time at the reference temperature of values taken at equal steps, each held
// for its step: sum of 10^((T - reference) / z) x step, in the step's unit. Values missing
// add nothing.
double EquivalentTime(std::span<const std::optional<double>> celsius, double reference, double z,
                      double step);

// The summary of the loaded cycle (buffers and trail of `source`), one line a string, in
// columns for a fixed-pitch font.
QStringList CycleSummary(const ReportSource& source);

inline const QString kSummaryTitle = QStringLiteral("Resumo do ciclo");

}  // namespace records
