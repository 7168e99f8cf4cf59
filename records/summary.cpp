/*
 * Builds the text of a cycle summary from the loaded report buffers and the cycle's trail.
 * CycleSummary picks a lethality rule by the report's header code. It takes start and end from the
 * trail, falling back to the file's header date for the start, and labels the presets through
 * Hooks.PresetShown when that hook is set. It places each record in time against the trail's
 * sterilizing-phase spans to decide which records the figures cover. For each temperature channel
 * it then gives minimum, maximum, spread, minutes at or above a threshold and the equivalent time
 * from EquivalentTime, followed by lines that explain the rule, the threshold and the presets in
 * force.
 */
#include "records/summary.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <vector>

#include "audit/events.h"
#include "platform/format.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace records {

// Each value is held for one step. With reference 121.1, z 10 and a step of 1 min, a reading of
// 131.1 adds 10 min and a reading of 111.1 adds 0.1 min. Empty slots are skipped, and an empty
// span gives 0.
double EquivalentTime(std::span<const std::optional<double>> celsius, double reference, double z,
                      double step) {
    double sum = 0;
    for (const std::optional<double>& t : celsius)
        if (t) sum += std::pow(10.0, (*t - reference) / z) * step;
    return sum;
}

namespace {

// The lethality figure of a model's cycles, and its rule as printed beside it.
struct Lethality {
    const char* name;  // "F0"
    double reference;  // °C
    double z;          // K
    bool seconds;      // the figure in seconds, else in minutes
    // When this is set, every record counts toward the figures and the sterilizing-phase spans are
    // ignored.
    bool wholeCycle;   // over the whole cycle, the model having no sterilizing phase
    // This text is printed at the end of the rule line.
    const char* source;
};

// Moist-heat lethality of steam sterilization, F0 in minutes at 121.1 °C with z = 10 K
// (EN ISO 17665-1, and the pharmacopoeias' F0).
constexpr Lethality kF0{"F0", 121.1, 10, false, false, "EN ISO 17665"};
// Thermal disinfection of washer-disinfectors, A0 in seconds at 80 °C with z = 10 K
// (ISO 15883-1).
constexpr Lethality kA0{"A0", 80, 10, true, true, "ISO 15883-1"};

// By header code: the steam sterilizers KVS and PRX-T, the washer RT-58HW.
const Lethality* lethalityOf(int headerCode) {
    // Any other header code gives nullptr, so the summary has neither a lethality column nor a
    // rule line.
    switch (headerCode) {
        case KVS:
        case PRXT:
            return &kF0;
        case RT58HW:
            return &kA0;
        default:
            return nullptr;
    }
}

const QString kSterilizing = QStringLiteral("Esterilizando");

QString timeText(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString clockText(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// 59 gives "59 min"; 125 gives "2 h 05 min".
QString durationText(qint64 minutes) {
    if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString number(double v, int decimals) {
    // decimals = 1 gives the pattern "##0.0"; decimals = 0 gives "##0".
    return platform::Format(
        v, decimals ? QStringLiteral("##0.") + QString(decimals, '0') : QStringLiteral("##0"));
}

// Spans of a phase by name, from the trail's phase lines: [from, to), an open end invalid.
struct Span {
    QDateTime from, to;
};

// Each phase lasts until the next phase line; the last one lasts until trail.ended, which leaves
// the span open when that time is invalid. A matching phase that starts exactly where the previous
// span ends extends that span instead of opening a new one.
QList<Span> phaseSpans(const CycleTrail& trail, const QString& name) {
    QList<Span> out;
    for (qsizetype i = 0; i < trail.phases.size(); ++i) {
        if (trail.phases[i].name != name) continue;
        const QDateTime to = i + 1 < trail.phases.size() ? trail.phases[i + 1].at : trail.ended;
        if (!out.isEmpty() && out.last().to == trail.phases[i].at)
            out.last().to = to;  // the same phase shown again
        else
            out.append({trail.phases[i].at, to});
    }
    return out;
}

// The sterilizing temperature among the presets, as its panel shows it (°C).
std::optional<double> sterilizingPreset(const QList<std::pair<QString, QString>>& shown) {
    // The first caption of either name whose text parses as a number in the current locale wins;
    // text that fails to parse is passed over.
    for (const auto& [caption, text] : shown)
        if (caption == QStringLiteral("Temperatura de Esterilização") ||
            caption == QStringLiteral("Temperatura de Trabalho")) {
            bool ok = false;
            const double v = QLocale().toDouble(text, &ok);
            if (ok) return v;
        }
    return std::nullopt;
}

// What the trail says of the file, without the outcome told beside it.
QString verdictText(const CycleTrail& trail) {
    QStringList v = trail.verdict();
    // OutcomeText of an empty string is just the outcome prefix. Lines starting with it are
    // dropped because the "Resultado" line already shows the outcome.
    v.removeIf([](const QString& l) { return l.startsWith(OutcomeText(QString())); });
    return v.join(QStringLiteral(" ; "));
}

struct Channel {
    QString name;
    int value;  // record value, from 0
};

}  // namespace

QStringList CycleSummary(const ReportSource& source) {
    const CycleTrail& trail = source.trail;
    const DataLayout& layout = dataLayout(ReportModel);
    // An unreadable model gets no rule, so no lethality figure is computed. The trail's model,
    // when found, is used only to label the presets.
    const Lethality* rule = ReportModelUnreadable ? nullptr : lethalityOf(ReportModel);
    const int model = trail.model ? trail.model : ReportModel;
    const int minutesPerRecord = layout.ticksPerRecord;
    // A layout in tenths stores 1215 for 121.5 °C; dividing by 10 and showing one decimal gives
    // back 121.5.
    const double divisor = layout.tenths ? 10 : 1;
    const int decimals = layout.tenths ? 1 : 0;
    const QDateTime created = platform::ParseGeneralDate(ReportDate);

    QStringList out{kSummaryTitle};

    // Start, end, duration.
    const QDateTime start = trail.started.isValid() ? trail.started : created;
    QString began = QStringLiteral("Início: ");
    if (trail.started.isValid())
        began += timeText(trail.started) + QStringLiteral(" (trilha de auditoria)");
    else if (created.isValid())
        began += timeText(created) + QStringLiteral(" (criação do arquivo)");
    else
        began += QStringLiteral("ilegível");
    QString ended = QStringLiteral("Fim: ") + (trail.ended.isValid()
                                                   ? timeText(trail.ended)
                                                   : QStringLiteral("não registrado na trilha"));
    // Duration is shown only when both ends are known. Seconds are cut to whole minutes, so a span
    // of 3 h 0 min 59 s shows "3 h 00 min".
    if (start.isValid() && trail.ended.isValid())
        ended += QStringLiteral("   Duração: ") + durationText(start.secsTo(trail.ended) / 60);
    out << began << ended;
    out << QStringLiteral("Resultado: ") +
               (trail.outcome.isEmpty() ? QStringLiteral("não registrado na trilha")
                                        : trail.outcome) +
               QStringLiteral("   Trilha: ") + verdictText(trail);

    // Presets, labelled as the panel shows them.
    QList<std::pair<QString, QString>> shown;
    for (const CycleTrail::Preset& p : trail.presets) {
        // A hook that returns an empty caption drops the preset. Without the hook, each preset
        // shows as "parâmetro N", and sterilizingPreset finds no captioned temperature.
        auto labelled = Hooks.PresetShown ? Hooks.PresetShown(model, p.number, p.value)
                                          : std::pair(QStringLiteral("parâmetro %1").arg(p.number),
                                                      QString::number(p.value));
        if (!labelled.first.isEmpty()) shown.append(labelled);
    }
    const std::optional<double> setPoint = sterilizingPreset(shown);

    // Which records the figures cover: the sterilizing phase as the trail bounds it.
    std::vector<bool> covered(size_t(std::max<int>(ReportCount, 0)), true);
    QString coverage;
    const QList<Span> spans = phaseSpans(trail, kSterilizing);
    if (rule && rule->wholeCycle) {
        coverage = QStringLiteral("Ciclo inteiro (o modelo não tem fase %1)").arg(kSterilizing);
    } else if (spans.isEmpty() || !created.isValid()) {
        coverage =
            trail.phaseLines
                ? QStringLiteral("Ciclo inteiro: a trilha não registra a fase %1 neste ciclo")
                      .arg(kSterilizing)
                : QStringLiteral(
                      "Ciclo inteiro: a trilha não registra as fases deste ciclo (arquivo "
                      "anterior ao registro das fases)");
    } else {
        QStringList told;
        for (const Span& s : spans)
            told << clockText(s.from) + QStringLiteral(" a ") +
                        (s.to.isValid() ? clockText(s.to) : QStringLiteral("fim não registrado"));
        int n = 0;
        for (int k = 0; k < ReportCount; ++k) {
            // Record k was taken k steps after the file's header time.
            const QDateTime at = created.addSecs(qint64(k) * minutesPerRecord * 60);
            bool in = false;
            for (const Span& s : spans) in = in || (at >= s.from && (!s.to.isValid() || at < s.to));
            covered[size_t(k)] = in;
            n += in;
        }
        coverage = QStringLiteral("Fase %1 pela trilha: %2 (%3 registros)")
                       .arg(kSterilizing, told.join(QStringLiteral(", ")))
                       .arg(n);
    }
    out << coverage;

    // The threshold of the time held: the sterilizing temperature preset when the trail
    // has it, else the rule's usual floor.
    std::optional<double> floor = setPoint;
    QString floorWhy = QStringLiteral("temperatura de esterilização programada");
    // A preset read from the trail takes precedence. Otherwise F0 uses 121.0 and A0 uses 80.0.
    // With neither a preset nor a rule, the held column shows dashes and no threshold line is
    // printed.
    if (!floor && rule) {
        floor = rule == &kF0 ? 121.0 : 80.0;
        floorWhy = QStringLiteral("sem parâmetros na trilha");
    }

    QList<Channel> channels;
    // There are six channels, plus a seventh when the layout plots it. value is the index passed
    // to reportValue and unreadableAt.
    for (int i = 0; i < 6; ++i) channels.append({QStringLiteral("T%1").arg(i + 1), i});
    if (layout.plotsTemp7()) channels.append({QStringLiteral("T7"), 6});
    const QString held = floor ? QStringLiteral("Tempo ≥ %1 °C").arg(number(*floor, decimals))
                               : QStringLiteral("Tempo mantido");
    const QString figure = rule ? QStringLiteral("%1 (%2)").arg(
                                      QString::fromUtf8(rule->name),
                                      rule->seconds ? QStringLiteral("s") : QStringLiteral("min"))
                                : QString();
    // Each cell except the last is padded to its width and none is cut, so a long cell pushes the
    // later columns to the right. Trailing blanks are trimmed.
    const auto row = [](const QStringList& cells) {
        const int widths[] = {8, 10, 10, 10, 18, 12};
        QString line;
        for (qsizetype i = 0; i < cells.size(); ++i)
            line += i + 1 < cells.size() ? cells[i].leftJustified(widths[i]) : cells[i];
        return line.trimmed();
    };
    out << row({QStringLiteral("Canal"), QStringLiteral("Mín (°C)"), QStringLiteral("Máx (°C)"),
                QStringLiteral("Variação"), held, figure});
    for (const Channel& c : channels) {
        std::vector<std::optional<double>> values;
        int unreadable = 0;
        for (int k = 0; k < ReportCount; ++k) {
            // Uncovered records are left out entirely. Unreadable ones stay as empty slots, which
            // add nothing to the sums but are counted.
            if (!covered[size_t(k)]) continue;
            if (unreadableAt(k, c.value)) {
                ++unreadable;
                values.emplace_back();
            } else {
                values.emplace_back(reportValue(c.value, k) / divisor);
            }
        }
        std::optional<double> low, high;
        int heldMinutes = 0;
        for (const auto& v : values) {
            if (!v) continue;
            low = low ? std::min(*low, *v) : *v;
            high = high ? std::max(*high, *v) : *v;
            // Each reading at or above the floor adds one record's minutes; with 2 min per record,
            // 7 such readings give 14 min.
            if (floor && *v >= *floor) heldMinutes += minutesPerRecord;
        }
        const QString dash = QStringLiteral("—");
        QStringList cells{c.name, low ? number(*low, decimals) : dash,
                          high ? number(*high, decimals) : dash,
                          low ? number(*high - *low, decimals) : dash,
                          floor ? QStringLiteral("%1 min").arg(heldMinutes) : dash};
        if (rule) {
            // F0 sums in minutes and A0 in seconds. With 2 minutes per record, the A0 step is 120
            // s, so one reading at 90 °C adds 10^1 × 120 = 1200 s. F0 is shown with one decimal,
            // A0 with none.
            const double step = minutesPerRecord * (rule->seconds ? 60.0 : 1.0);
            QString f = number(EquivalentTime(values, rule->reference, rule->z, step),
                               rule->seconds ? 0 : 1);
            if (unreadable) f += QStringLiteral(" (%1 ilegíveis)").arg(unreadable);
            cells << f;
        } else if (unreadable) {
            cells << QStringLiteral("(%1 ilegíveis)").arg(unreadable);
        }
        out << row(cells);
    }
    if (rule) {
        const QString step = rule->seconds ? QStringLiteral("%1 s").arg(minutesPerRecord * 60)
                                           : QStringLiteral("%1 min").arg(minutesPerRecord);
        const QString sampling =
            minutesPerRecord == 1
                ? QStringLiteral("um valor por minuto")
                : QStringLiteral("um valor a cada %1 minutos").arg(minutesPerRecord);
        out << QStringLiteral(
                   "%1 = soma de 10^((T − %2 °C) / %3 K) × %4 sobre os registros acima, "
                   "%5, cada valor mantido até o seguinte (%6)")
                   .arg(QString::fromUtf8(rule->name), number(rule->reference, 1),
                        number(rule->z, 0), step, sampling, QString::fromUtf8(rule->source));
    }
    if (floor)
        out << QStringLiteral(
                   "%1: minutos com o canal nessa temperatura ou acima, %2 min por registro (%3)")
                   .arg(held)
                   .arg(minutesPerRecord)
                   .arg(floorWhy);

    // The presets' event and time come from the trail line those values were read from.
    if (shown.isEmpty()) {
        out << QStringLiteral("Parâmetros em vigor: não registrados na trilha antes do início");
    } else {
        out << QStringLiteral("Parâmetros em vigor (%1 em %2):")
                   .arg(trail.presetsEvent, timeText(trail.presetsAt));
        for (const auto& [caption, text] : shown)
            out << QStringLiteral("  ") + caption + QStringLiteral(": ") + text;
    }
    return out;
}

}  // namespace records
