/*
 * Implements a chart widget that keeps per-series point values set one property at a time through
 * put(), and rebuilds Qt Charts line series from them when the drawing mode is set to 2 or 3.
 * ThisSet and ThisPoint choose a slot, and GraphData writes a value there and marks it given.
 * draw() splits each series at points without a value, gives each run its own QLineSeries, thins
 * long runs, fits the value axis, rebuilds the shaded spans and spaces the time-axis labels.
 * render() switches to a paper look, paints the chart scene and switches back; the free functions
 * map palette numbers to screen and print shades.
 */
#include "platform/graph.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace platform {

// Titles are laid out as rich text, which would fold runs of blanks.
static QString keepBlanks(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char(' '), QChar(QChar::Nbsp));
    return out;
}

QColor PaletteColour(int number) {
    static const QRgb palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // A number outside 0..15 (negative, or 16 and up) gets the same value as number 0.
    return QColor(number >= 0 && number < 16 ? palette[number] : 0x000000);
}

// Black, the dark colours and blue lightened within their names ("Azul" stays a blue).
QColor CurveColour(int number) {
    static const QRgb shades[16] = {0x9E9E9E, 0x5C9DFF, 0x00AA00, 0x00AAAA, 0xF07070, 0xDA70DA,
                                    0xC68C53, 0xAAAAAA, 0x939393, 0x8FB4FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // Unlike PaletteColour, an out-of-range number falls back to the shade of number 0 in this
    // table.
    return QColor(number >= 0 && number < 16 ? shades[number] : shades[0]);
}

QColor PrintColour(int number) {
    static const QRgb shades[16] = {0x000000, 0x0000B0, 0x00D200, 0x00C8C8, 0xFF0000, 0xC000C0,
                                    0x6A3500, 0xA0A0A0, 0x505050, 0x0000B0, 0x00D200, 0x00C8C8,
                                    0xFF0000, 0xC000C0, 0xE0D000, 0x000000};
    return QColor(number >= 0 && number < 16 ? shades[number] : shades[0]);
}

Qt::PenStyle PrintDash(int set) {
    static const Qt::PenStyle dashes[] = {Qt::SolidLine,     Qt::DashLine,  Qt::DotLine,
                                          Qt::DashDotLine,   Qt::SolidLine, Qt::DashLine,
                                          Qt::DashDotDotLine};
    // Negative sets count as 0 before the modulo, and the dashes repeat every seven sets: set 8
    // gives 8 % 7 = 1, DashLine. Sets 0 and 4 share SolidLine.
    return dashes[std::max(set, 0) % 7];
}

// At least one series exists even for sets <= 0. built_ is sized from data_.size(), which relies
// on data_ being declared before built_ in the class.
Graph::Graph(int sets, const QString& title, const QString& bottomTitle, QWidget* parent)
    : QWidget(parent),
      data_(std::max(sets, 1)),
      built_(data_.size()),
      title_(title),
      bottomTitle_(bottomTitle) {
    chart_ = new QChart();
    chart_->legend()->hide();
    // The locale's decimal separator on the axes; minutes without a thousands separator,
    // as the numeric report writes them.
    QLocale numbers;
    // Minutes such as 1200 are labelled "1200", not "1,200".
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
    chart_->setLocale(numbers);
    chart_->setLocalizeNumbers(true);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(4, 4, 8, 4));
    // A mid-dark plot area keeps both the light and the dark palette colours visible.
    chart_->setPlotAreaBackgroundBrush(QColor(0x40, 0x40, 0x48));
    chart_->setPlotAreaBackgroundVisible(true);
    QFont titleFont = font();
    titleFont.setBold(true);
    chart_->setTitleFont(titleFont);
    chart_->setTitle(keepBlanks(title_));

    axisX_ = new QValueAxis(chart_);
    axisY_ = new QValueAxis(chart_);
    for (QValueAxis* a : {axisX_, axisY_}) {
        a->setLabelsFont(font());
        a->setGridLineColor(QColor(0x70, 0x70, 0x78));
        a->setMinorGridLineColor(QColor(0x55, 0x55, 0x5d));
        chart_->addAxis(a, a == axisX_ ? Qt::AlignBottom : Qt::AlignLeft);
    }
    axisX_->setTitleFont(font());
    axisX_->setTitleText(keepBlanks(bottomTitle_));
    // Localised numbers draw no label at all with an integer format.
    axisX_->setLabelFormat(QStringLiteral("%.0f"));
    // Dynamic ticks anchored at 0 put the tick positions at multiples of the interval that draw()
    // sets, counted from 0.
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0);
    // Placeholder ranges until the first draw() sets both from the data.
    axisY_->setRange(0, 1);
    axisX_->setRange(0, 1);

    // One list of extra run series per set, empty until draw() needs more than one run.
    runs_.resize(data_.size());
    for (int s = 0; s < numSets(); ++s) {
        // Each set's first series lives as long as the widget: draw() uses it for run 0, and
        // paperLook() gives it the legend name.
        auto* series = new QLineSeries(chart_);
        series->setMarkerSize(7);
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
        series_.push_back(series);
    }

    // The view takes ownership of chart_; the view itself is a child of this widget.
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setAccessibleName(title_);
    setAccessibleDescription(bottomTitle_);  // the time axis title doubles as the legend
}

Graph::~Graph() = default;

int Graph::colour(int set) const {
    // Sets are numbered from 1; -1 marks a set outside 1..numSets.
    return set >= 1 && set <= numSets() ? data_[set - 1].colour : -1;
}

QList<QPointF> Graph::drawnPoints(int set) const {
    if (set < 1 || set > numSets()) return {};
    // Empty until the first draw().
    return built_[size_t(set - 1)];
}

// Per group of points: the first, lowest, highest and last in their order, which draws
// the same line as every point once a group is narrower than a pixel.
static QList<QPointF> envelope(const QList<QPointF>& points, int groups) {
    QList<QPointF> out;
    out.reserve(groups * 4);
    const qsizetype n = points.size();
    for (int g = 0; g < groups; ++g) {
        // Integer division spreads the points evenly: with n = 10 and groups = 4 the bounds are 0,
        // 2, 5, 7, 10, so groups hold 2, 3, 2 and 3 points.
        const qsizetype from = n * g / groups, to = n * (g + 1) / groups;
        if (from >= to) continue;
        qsizetype low = from, high = from;
        for (qsizetype i = from; i < to; ++i) {
            if (points[i].y() < points[low].y()) low = i;
            if (points[i].y() > points[high].y()) high = i;
        }
        // The lowest and highest are taken in index order so x keeps increasing; only a pick equal
        // to the one before it is skipped, e.g. when the first point is also the lowest.
        qsizetype picks[] = {from, std::min(low, high), std::max(low, high), to - 1};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1]) out.append(points[picks[k]]);
    }
    return out;
}

bool Graph::put(int dispId, const QVariant& value) {
    bool ok = true;
    // Reads an int and clears ok when it is not a number or lies outside low..high.
    const auto number = [&](int low, int high) {
        const int v = value.toInt(&ok);
        ok = ok && v >= low && v <= high;
        return v;
    };
    switch (dispId) {
        case FirstAssignment:
            return true;
        case DataReset: {
            // Values 1 and 9 clear the values of every series; other values 0..9 are accepted and
            // clear nothing. Point count and colours stay.
            const int v = number(0, 9);
            if (!ok) return false;
            if (v == 9 || v == 1)
                for (Set& s : data_) {
                    std::fill(s.values.begin(), s.values.end(), 0.0);
                    std::fill(s.given.begin(), s.given.end(), false);
                    s.any = false;
                }
            return true;
        }
        case DrawMode: {
            const int v = number(0, 3);
            if (!ok) return false;
            drawMode_ = v;
            // Modes 0 and 1 only store the mode.
            if (v >= 2) draw();
            return true;
        }
        case NumPoints: {
            const int v = number(0, 1 << 20);
            if (!ok) return false;
            numPoints_ = v;
            for (Set& s : data_) {
                // Resizing keeps existing values up to the new length; new slots are 0 and not
                // given.
                s.values.resize(size_t(v), 0.0);
                s.given.resize(size_t(v), false);
            }
            // Keeps the current point in range: thisPoint_ 50 with 20 points becomes 20, and with
            // 0 points it becomes 1.
            thisPoint_ = std::min(thisPoint_, std::max(v, 1));
            return true;
        }
        case TickEvery:
            tickEvery_ = number(1, 1 << 20);
            return ok;
        case LabelEvery:
            labelEvery_ = number(1, 1 << 20);
            return ok;
        case GraphTitle:
            title_ = value.toString();
            chart_->setTitle(keepBlanks(title_));
            setAccessibleName(title_);
            return true;
        case BottomTitle:
            bottomTitle_ = value.toString();
            axisX_->setTitleText(keepBlanks(bottomTitle_));
            setAccessibleDescription(bottomTitle_);
            return true;
        case ThisSet: {
            const int v = number(1, numSets());
            if (ok) thisSet_ = v;
            return ok;
        }
        case ColorData: {
            const int v = number(0, 15);
            // Applies to the series chosen last by ThisSet (1 at first).
            if (ok) data_[thisSet_ - 1].colour = v;
            return ok;
        }
        case ThisPoint: {
            const int v = number(1, std::max(numPoints_, 1));
            // With no points the range 1..1 would accept 1, so this rejects it.
            ok = ok && numPoints_ > 0;
            if (ok) thisPoint_ = v;
            return ok;
        }
        case GraphData: {
            const double v = value.toDouble(&ok);
            // thisPoint_ is a valid index here, because NumPoints keeps it within 1..numPoints_.
            if (!ok || numPoints_ == 0 || !std::isfinite(v)) return false;
            Set& s = data_[thisSet_ - 1];
            s.values[size_t(thisPoint_ - 1)] = v;
            s.given[size_t(thisPoint_ - 1)] = true;
            s.any = true;
            return true;
        }
        default:
            return false;
    }
}

void Graph::draw() {
    ++builds_;
    double low = 0, high = 0;
    bool first = true;
    // Two groups a pixel keep printed pictures (drawn larger) as sharp as the screen.
    const int groups = std::max(2 * width(), 200);
    for (int s = 0; s < numSets(); ++s) {
        const Set& set = data_[s];
        QList<QPointF> points;
        // Runs of points with a value, a point without one ending a run.
        std::vector<std::pair<qsizetype, qsizetype>> runs;
        if (set.any) {
            points.reserve(numPoints_);
            bool open = false;
            for (int p = 0; p < numPoints_; ++p) {
                // A point without a value closes the open run; the next given point starts a new
                // one.
                if (!set.given[size_t(p)]) {
                    open = false;
                    continue;
                }
                if (!open) runs.emplace_back(points.size(), points.size());
                open = true;
                const double v = set.values[size_t(p)];
                // Point 1 (p = 0) stands at firstX_, point n at n - 1 after it.
                points.append(QPointF(p + firstX_, v));
                ++runs.back().second;
                // One value range across all series, so every curve shares the value axis.
                low = first ? v : std::min(low, v);
                high = first ? v : std::max(high, v);
                first = false;
            }
        }
        std::vector<QLineSeries*>& extra = runs_[size_t(s)];
        // Extra series are only ever added: three runs need two extras, and extras left over from
        // an earlier draw are cleared below.
        while (extra.size() + 1 < runs.size()) {
            auto* run = new QLineSeries(chart_);
            run->setMarkerSize(series_[s]->markerSize());
            chart_->addSeries(run);
            run->attachAxis(axisX_);
            run->attachAxis(axisY_);
            extra.push_back(run);
        }
        const QColor colour = CurveColour(set.colour);
        QPen pen(colour);
        pen.setWidthF(1.5);
        // Walks every series of the set, surplus ones included, so stale runs are emptied rather
        // than left on screen.
        for (size_t r = 0; r <= extra.size(); ++r) {
            QLineSeries* line = r == 0 ? series_[s] : extra[r - 1];
            line->setPen(pen);
            line->setBrush(colour);
            if (r >= runs.size()) {
                line->clear();
                continue;
            }
            const QList<QPointF> run = points.mid(runs[r].first, runs[r].second - runs[r].first);
            // A line needs two points: a lone one is drawn as a marker.
            line->setPointsVisible(run.size() == 1);
            line->replace(run.size() > 4 * groups ? envelope(run, groups) : run);
        }
        built_[size_t(s)] = std::move(points);
    }
    // Flat or empty data gets a range of 2: all values 5 give 4..6, then the 4% margin gives
    // 3.92..6.08 before nice numbers; no data gives -1..1 before margin.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    // Curves and markers at the extremes clear of the plot's edges.
    const double margin = (high - low) * 0.04;
    axisY_->setRange(low - margin, high + margin);
    axisY_->applyNiceNumbers();
    // Shades are rebuilt on each draw; spans set after a draw appear at the next one.
    for (QAreaSeries* shade : shades_) {
        chart_->removeSeries(shade);
        delete shade;
    }
    shades_.clear();
    for (const Span& span : spans_) {
        auto* top = new QLineSeries(chart_);
        auto* bottom = new QLineSeries(chart_);
        // Top and bottom follow the value axis after applyNiceNumbers(), so each shade fills the
        // plot's full height.
        top->append({{span.from, axisY_->max()}, {span.to, axisY_->max()}});
        bottom->append({{span.from, axisY_->min()}, {span.to, axisY_->min()}});
        auto* shade = new QAreaSeries(top, bottom);
        shade->setName(span.name);
        shade->setPen(Qt::NoPen);
        shade->setBrush(QColor(0x90, 0x90, 0x90, 0x60));
        chart_->addSeries(shade);
        shade->attachAxis(axisX_);
        shade->attachAxis(axisY_);
        shades_.push_back(shade);
    }

    // Labels every labelEvery points, ticks every tickEvery between them; both widened
    // by a whole factor when the labels would not fit side by side. An axis shorter than
    // one label spacing labels every point; a lone point stands clear of the edge.
    const int span = std::max(numPoints_ + (numPoints_ < 2 ? 1 : 0), 1);
    axisX_->setRange(numPoints_ < 2 ? firstX_ - 1 : std::min(0.0, firstX_), span + firstX_ - 1);
    const QFontMetrics fm(axisX_->labelsFont());
    // Width of the widest label (the digits of span) plus two average characters of gap.
    const int labelWidth = fm.horizontalAdvance(QString::number(span)) + fm.averageCharWidth() * 2;
    // The plot area may not be laid out yet, so 80% of the widget's width stands in for it.
    const double plotWidth = std::max(chart_->plotArea().width(), width() * 0.8);
    const int room = std::max(1, int(plotWidth / std::max(labelWidth, 1)));
    int factor = 1;
    while (span / (labelEvery_ * factor) > room) ++factor;
    const int labelStep = span < labelEvery_ ? 1 : labelEvery_ * factor;
    const int tickStep = span < labelEvery_ ? 1 : tickEvery_ * factor;
    axisX_->setTickInterval(labelStep);
    // Minor ticks fill the gap between labels only when the tick step divides the label step:
    // label step 15, tick step 3 gives 4 minor ticks, otherwise none.
    axisX_->setMinorTickCount(labelStep % tickStep == 0 ? labelStep / tickStep - 1 : 0);
}

void Graph::setSpans(const QList<Span>& spans) {
    // Only stored; shades come from these at the next draw().
    spans_ = spans;
}

void Graph::setValueTitle(const QString& title) {
    axisY_->setTitleFont(font());
    axisY_->setTitleText(keepBlanks(title));
}

// The colour names of a legend title ("Tempo(min)  Vermelho=T1 Verde=T2"): the words with
// "=", in order; the time axis title is what stands before them.
static QStringList legendNames(const QString& title, QString* time) {
    // "Tempo(min)  Vermelho=T1 Verde=T2" gives names [Vermelho=T1, Verde=T2] and time
    // "Tempo(min)". Joining rejoins the words with single blanks; with no "=" word the whole title
    // is the time title.
    QStringList names;
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList before;
    for (const QString& w : words) (w.contains(QLatin1Char('=')) ? names : before) << w;
    if (time) *time = names.isEmpty() ? title : before.join(QLatin1Char(' '));
    return names;
}

void Graph::paperLook(bool paper) {
    // With paper false these are the colours the constructor sets, so the screen look comes back.
    chart_->setPlotAreaBackgroundBrush(paper ? QColor(Qt::white) : QColor(0x40, 0x40, 0x48));
    for (QValueAxis* a : {axisX_, axisY_}) {
        a->setGridLineColor(paper ? QColor(0xC8, 0xC8, 0xC8) : QColor(0x70, 0x70, 0x78));
        a->setMinorGridLineColor(paper ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x55, 0x55, 0x5d));
    }
    QString time;
    const QStringList names = legendNames(bottomTitle_, &time);
    axisX_->setTitleText(keepBlanks(paper ? time : bottomTitle_));
    for (int s = 0; s < numSets(); ++s) {
        const Set& set = data_[size_t(s)];
        QPen pen(paper ? PrintColour(set.colour) : CurveColour(set.colour));
        pen.setWidthF(paper ? 2.0 : 1.5);
        if (paper) pen.setStyle(PrintDash(s));
        // The s-th "=" word names series s; extra run series stay unnamed.
        const QString name = s < names.size() ? names[s] : QString();
        series_[s]->setName(name);
        for (QLineSeries* line : runs_[size_t(s)]) line->setPen(pen);
        series_[s]->setPen(pen);
        series_[s]->setBrush(pen.color());
    }
    // One entry a named curve that has points.
    QLegend* legend = chart_->legend();
    legend->setVisible(paper && !names.isEmpty());
    if (paper) {
        legend->setAlignment(Qt::AlignBottom);
        legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
        // Seven names side by side on the chart's width.
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        legend->setFont(small);
        // Markers are set after the names, since a marker's visibility is read from its series'
        // name and data.
        for (QLegendMarker* m : legend->markers()) {
            // Shaded spans are named in the page's closing lines: the row has no room.
            if (m->series()->type() == QAbstractSeries::SeriesTypeArea) {
                m->setVisible(false);
                continue;
            }
            // Only line and area series are added to the chart, so a marker that is not an area's
            // belongs to a line series.
            auto* line = static_cast<QLineSeries*>(m->series());
            const auto at = std::find(series_.begin(), series_.end(), line);
            // Extra run series are not in series_, so their markers stay hidden, as does a named
            // series without any point.
            m->setVisible(at != series_.end() && !line->name().isEmpty() &&
                          data_[size_t(at - series_.begin())].any);
        }
    }
    // Laid out now, not at the next turn of the event loop: the picture is taken at once.
    if (chart_->layout()) chart_->layout()->activate();
}

void Graph::render(QPainter& painter, const QRectF& target) {
    // The scene, not the widget, is painted, so target decides the size; the screen look is
    // restored right after.
    paperLook(true);
    view_->scene()->render(&painter, target, view_->sceneRect());
    paperLook(false);
}

}  // namespace platform
