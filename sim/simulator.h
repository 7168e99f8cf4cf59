#pragma once
// The park of simulated controllers on a pseudo-terminal, paced like a 9600-baud line.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "controller.h"
#include "frames.h"

class QSocketNotifier;
class QTimer;

namespace sim {

struct Options {
    QString link;                            // symlink to the pty slave; empty = none
    std::map<int, const Model*> slotModels;  // slot 1..6 -> model
    double speed = 1.0;                      // simulated seconds per real second
    double phaseSeconds = 0;                 // every step this long; 0: the models' own lengths
    double kPerBar = 38.0;                   // 3-bar transducer
    std::set<int> silent, garbage, cut;      // faults per slot
    bool noise = false;
    int faultRate = 0;  // about one reply in faultRate spoiled at random (garbage or cut); 0 none
    unsigned seed = 0;
    bool seeded = false;
    bool trace = false;
    // For tests: values marked with their slot (markForSlot), a faster line, and replies
    // handed on in pieces of chunk characters (0: whole).
    bool slotMarks = false;
    double baud = 9600;
    int chunk = 0;
};

// What the simulator did to the line, and the frames it could not read, for the "counts"
// command.
struct FaultCounts {
    long replies = 0;  // replies sent, spoiled or not
    long noise = 0;    // random bytes before a reply
    long garbage = 0;  // a stray '~' before a reply
    long cut = 0;      // a reply stopped after 20 characters
    long silent = 0;   // frames left unanswered by a silent slot
    long unplugs = 0;  // the line taken away and given back
    long refused = 0;  // frames received that were none (RequestParser::takeRefused)
};

class Simulator : public QObject {
    Q_OBJECT
  public:
    explicit Simulator(Options options, QObject* parent = nullptr);
    ~Simulator() override;

    // Opens the pty, makes the link and starts listening; prints "ready <device>".
    bool start(QString* error);
    // Removes the link and closes the pty; safe to call twice.
    void shutdown();

  private:
    struct Pending {
        qint64 dueUs;
        QByteArray bytes;
    };

    bool openLine(QString* error);
    void closeLine();
    // The adapter unplugged: the device and its link go away for ms, then a new device
    // comes back under the same link.
    void unplug(int ms);

    void onReadable();
    void onFrame(const Request& request);
    void schedule(QByteArray bytes);
    void flushDue();
    void onStdin();
    void runCommand(const QString& line);
    double now() const;  // simulated seconds
    qint64 nowUs() const;
    void armTxTimer(qint64 nowUs);
    void logEvents(int slot, Controller& c);
    void say(const QString& line) const;

    Options opt_;
    std::map<int, std::unique_ptr<Controller>> controllers_;
    int master_ = -1;
    int slave_ = -1;  // held open so the pty outlives the client closing its port
    QString device_;
    bool linked_ = false;
    QSocketNotifier* rxNotifier_ = nullptr;
    QSocketNotifier* stdinNotifier_ = nullptr;
    QTimer* txTimer_ = nullptr;
    QElapsedTimer clock_;
    RequestParser parser_;
    std::deque<Pending> queue_;
    qint64 lineFreeUs_ = 0;
    QByteArray stdinBuffer_;
    std::mt19937 rng_;
    FaultCounts counts_;
    bool unplugged_ = false;
};

}  // namespace sim
