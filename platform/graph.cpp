#include "platform/graph.h"

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsScene>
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
    return QColor(number >= 0 && number < 16 ? palette[number] : 0x000000);
}

// Black, the dark colours and blue lightened within their names ("Azul" stays a blue).
QColor CurveColour(int number) {
    static const QRgb shades[16] = {0x9E9E9E, 0x5C9DFF, 0x00AA00, 0x00AAAA, 0xF07070, 0xDA70DA,
                                    0xC68C53, 0xAAAAAA, 0x939393, 0x8FB4FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return QColor(number >= 0 && number < 16 ? shades[number] : shades[0]);
}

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
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0);
    axisY_->setRange(0, 1);
    axisX_->setRange(0, 1);

    for (int s = 0; s < numSets(); ++s) {
        auto* series = new QLineSeries(chart_);
        series->setMarkerSize(7);
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
        series_.push_back(series);
    }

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
    return set >= 1 && set <= numSets() ? data_[set - 1].colour : -1;
}

QList<QPointF> Graph::drawnPoints(int set) const {
    if (set < 1 || set > numSets()) return {};
    return built_[size_t(set - 1)];
}

// Per group of points: the first, lowest, highest and last in their order, which draws
// the same line as every point once a group is narrower than a pixel.
static QList<QPointF> envelope(const QList<QPointF>& points, int groups) {
    QList<QPointF> out;
    out.reserve(groups * 4);
    const qsizetype n = points.size();
    for (int g = 0; g < groups; ++g) {
        const qsizetype from = n * g / groups, to = n * (g + 1) / groups;
        if (from >= to) continue;
        qsizetype low = from, high = from;
        for (qsizetype i = from; i < to; ++i) {
            if (points[i].y() < points[low].y()) low = i;
            if (points[i].y() > points[high].y()) high = i;
        }
        qsizetype picks[] = {from, std::min(low, high), std::max(low, high), to - 1};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1]) out.append(points[picks[k]]);
    }
    return out;
}

bool Graph::put(int dispId, const QVariant& value) {
    bool ok = true;
    const auto number = [&](int low, int high) {
        const int v = value.toInt(&ok);
        ok = ok && v >= low && v <= high;
        return v;
    };
    switch (dispId) {
        case FirstAssignment:
            return true;
        case DataReset: {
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
            if (v >= 2) draw();
            return true;
        }
        case NumPoints: {
            const int v = number(0, 1 << 20);
            if (!ok) return false;
            numPoints_ = v;
            for (Set& s : data_) {
                s.values.resize(size_t(v), 0.0);
                s.given.resize(size_t(v), false);
            }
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
            if (ok) data_[thisSet_ - 1].colour = v;
            return ok;
        }
        case ThisPoint: {
            const int v = number(1, std::max(numPoints_, 1));
            ok = ok && numPoints_ > 0;
            if (ok) thisPoint_ = v;
            return ok;
        }
        case GraphData: {
            const double v = value.toDouble(&ok);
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
    for (int s = 0; s < numSets(); ++s) {
        const Set& set = data_[s];
        QList<QPointF> points;
        if (set.any) {
            points.reserve(numPoints_);
            for (int p = 0; p < numPoints_; ++p) {
                if (!set.given[size_t(p)]) continue;
                const double v = set.values[size_t(p)];
                points.append(QPointF(p + 1, v));
                low = first ? v : std::min(low, v);
                high = first ? v : std::max(high, v);
                first = false;
            }
        }
        const QColor colour = CurveColour(set.colour);
        QPen pen(colour);
        pen.setWidthF(1.5);
        series_[s]->setPen(pen);
        series_[s]->setBrush(colour);
        // A line needs two points: a lone one is drawn as a marker.
        series_[s]->setPointsVisible(points.size() == 1);
        // Two groups a pixel keep printed pictures (drawn larger) as sharp as the screen.
        const int groups = std::max(2 * width(), 200);
        series_[s]->replace(points.size() > 4 * groups ? envelope(points, groups) : points);
        built_[size_t(s)] = std::move(points);
    }
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    // Curves and markers at the extremes clear of the plot's edges.
    const double margin = (high - low) * 0.04;
    axisY_->setRange(low - margin, high + margin);
    axisY_->applyNiceNumbers();

    // Labels every labelEvery points, ticks every tickEvery between them; both widened
    // by a whole factor when the labels would not fit side by side. An axis shorter than
    // one label spacing labels every point; a lone point stands clear of the edge.
    const int span = std::max(numPoints_ + (numPoints_ < 2 ? 1 : 0), 1);
    axisX_->setRange(0, span);
    const QFontMetrics fm(axisX_->labelsFont());
    const int labelWidth = fm.horizontalAdvance(QString::number(span)) + fm.averageCharWidth() * 2;
    const double plotWidth = std::max(chart_->plotArea().width(), width() * 0.8);
    const int room = std::max(1, int(plotWidth / std::max(labelWidth, 1)));
    int factor = 1;
    while (span / (labelEvery_ * factor) > room) ++factor;
    const int labelStep = span < labelEvery_ ? 1 : labelEvery_ * factor;
    const int tickStep = span < labelEvery_ ? 1 : tickEvery_ * factor;
    axisX_->setTickInterval(labelStep);
    axisX_->setMinorTickCount(labelStep % tickStep == 0 ? labelStep / tickStep - 1 : 0);
}

void Graph::render(QPainter& painter, const QRectF& target) const {
    view_->scene()->render(&painter, target, view_->sceneRect());
}

}  // namespace platform
