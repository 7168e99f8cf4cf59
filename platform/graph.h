#pragma once
// Chart control `Graph`: properties set by dispatch id over Qt Charts. Values set while
// the drawing mode is 0 are only stored; drawing mode 2 builds every series at once.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

class QChart;
class QPainter;
class QChartView;
class QAreaSeries;
class QLineSeries;
class QValueAxis;

namespace platform {

// Colour of the 16-colour palette (0 black .. 15 white); black outside 0..15.
QColor PaletteColour(int number);
// The shade a curve of a palette colour is drawn in: the palette colour, or a lighter
// shade of it where the palette's is too dark for the plot area (3:1 contrast at least).
QColor CurveColour(int number);

// The shade a curve of a palette colour is printed in on white: its hue kept, and a grey
// level of its own among the colours the graphs use, so a monochrome page tells them apart.
QColor PrintColour(int number);
// The dash of the n-th series (from 0) on paper.
Qt::PenStyle PrintDash(int set);

class Graph : public QWidget {
  public:
    enum DispId {
        FirstAssignment = 38,  // an empty value; no effect
        DataReset = 6,         // 9: all data
        DrawMode = 7,          // 0: store only; 2: draw
        NumPoints = 30,
        TickEvery = 44,   // time axis, in points
        LabelEvery = 23,  // time axis, in points
        GraphTitle = 18,
        BottomTitle = 3,
        ThisSet = 43,    // 1..number of series
        ColorData = 4,   // palette number of the current series
        ThisPoint = 42,  // 1..NumPoints
        GraphData = 16,  // value of the current point of the current series
    };

    // numSets: the number of series, fixed when the chart is placed on its window.
    Graph(int numSets, const QString& title, const QString& bottomTitle, QWidget* parent = nullptr);
    ~Graph() override;

    // Property put by dispatch id; false when the control rejects the value (unknown
    // id, a series or point out of range, a value that is not a number).
    bool put(int dispId, const QVariant& value);

    // State as set, for reading back.
    int numSets() const { return int(data_.size()); }
    int numPoints() const { return numPoints_; }
    int tickEvery() const { return tickEvery_; }
    int labelEvery() const { return labelEvery_; }
    QString title() const { return title_; }
    QString bottomTitle() const { return bottomTitle_; }
    int colour(int set) const;  // palette number of series 1..numSets
    int drawMode() const { return drawMode_; }
    // Where point 1 stands on the time axis (1 unless set); point n stands n - 1 after it.
    void setFirstX(double x) { firstX_ = x; }
    double firstX() const { return firstX_; }
    // Points of series 1..numSets as built at the last draw (x as above), before
    // thinning to the screen's resolution: the points given a value since the last reset.
    // A series of a single point is drawn as a marker.
    QList<QPointF> drawnPoints(int set) const;
    // Times the series were built (drawing mode 2).
    int builds() const { return builds_; }
    QChart* chart() const { return chart_; }
    // Spans of the time axis (in its x) shaded across the plot, each named in the printed
    // legend; set before drawing.
    struct Span {
        double from, to;
        QString name;
    };
    void setSpans(const QList<Span>& spans);
    int spanCount() const { return int(shades_.size()); }
    // Title of the value axis, with its unit ("Temperatura ( °C )").
    void setValueTitle(const QString& title);
    // Draws the chart as lines and text for paper: white plot, each curve in its print
    // colour and dash, named in a legend below; the screen keeps its own look.
    void render(QPainter& painter, const QRectF& target);

  private:
    void draw();
    void paperLook(bool paper);

    struct Set {
        std::vector<double> values;
        std::vector<bool> given;
        bool any = false;
        int colour = 0;
    };
    std::vector<Set> data_;
    std::vector<QList<QPointF>> built_;
    int numPoints_ = 0;
    double firstX_ = 1;
    int tickEvery_ = 1;
    int labelEvery_ = 5;
    int thisSet_ = 1;
    int thisPoint_ = 1;
    int drawMode_ = 0;
    int builds_ = 0;
    QString title_;
    QString bottomTitle_;

    QChartView* view_ = nullptr;
    QChart* chart_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    std::vector<QLineSeries*> series_;
    // A series' runs after its first, split where a point has no value.
    std::vector<std::vector<QLineSeries*>> runs_;
    QList<Span> spans_;
    std::vector<QAreaSeries*> shades_;
};

}  // namespace platform
