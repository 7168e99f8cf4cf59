#pragma once
// Helpers shared by the test binaries: a fresh prefix per test, a set locale, waits in
// the event loop, and saving a window as PNG for a person to look at.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <string>

class QWidget;

namespace platform {
class ScriptedDialogs;
}

namespace testing_support {

// Points the platform at a new empty prefix for the lifetime of the object.
class TempPrefix {
  public:
    TempPrefix();
    ~TempPrefix();
    QString path() const { return dir_.path(); }
    // <prefix>/drive_c/ZUNO
    QString zunoDir() const;

  private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

class ScopedLocale {
  public:
    explicit ScopedLocale(const QLocale& locale) : previous_(QLocale()) {
        QLocale::setDefault(locale);
    }
    ~ScopedLocale() { QLocale::setDefault(previous_); }

  private:
    QLocale previous_;
};

// Files this process writes cannot grow past `bytes` while the object lives: a write
// then fails part-way, as on a full disk (works for root too).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    unsigned long previous_ = 0;
};

// Saves a grab of the widget under <build>/screenshots/<name>.png; returns the path.
QString savePng(QWidget* w, const QString& name);

// Every visible label, button, option and frame title of a window whose text does not fit
// the room its control gives it, one line each ("" when all fit).
std::string cutTexts(QWidget* top);

// Presses a control through the accessibility interface, as a screen reader does: no
// mouse, no focus, whatever window is modal.
void pressAccessibly(QWidget* control);

// Folder of the built executables (zuno, zuno-sim).
QString binDir();

// Lets the event loop run for `ms` (timers, the line and posted clicks go on meanwhile).
void settle(int ms = 30);

// Runs the event loop until done() holds, `ms` at most; returns done().
bool waitFor(const std::function<bool()>& done, int ms);

// Runs `action` once, as soon as `when` holds (checked every 10 ms of the event loop).
void once(const std::function<bool()>& when, std::function<void()> action);

// The text of every message box shown so far, in order.
QStringList messageTexts(const platform::ScriptedDialogs& dialogs);

}  // namespace testing_support

namespace testing_support {

// A pseudo-terminal whose device end is linked at a path (for example COM1 of the
// prefix); the test reads and writes the controller end.
class PtyLink {
  public:
    explicit PtyLink(const QString& linkPath);
    ~PtyLink();
    bool ok() const { return master_ >= 0; }
    // Everything the program wrote so far (waits up to timeoutMs for at least `atLeast` bytes).
    QByteArray read(int atLeast = 0, int timeoutMs = 2000);
    void write(const QByteArray& data);

  private:
    int master_ = -1;
    int slave_ = -1;
    QString link_;
};

}  // namespace testing_support

#include <QProcess>
#include <QStringList>

namespace testing_support {

// zuno-sim on a pseudo-terminal linked at a path, with its trace read as it comes.
class SimProcess {
  public:
    // args: e.g. {"--slot", "2=KVS", "--trace"}; waits for "ready" (bounded).
    SimProcess(const QString& linkPath, const QStringList& args);
    ~SimProcess();
    bool ready() const { return ready_; }
    void command(const QString& line);  // stdin command such as "silent 3"
    // Trace lines received so far (the event loop must run for them to arrive).
    QStringList lines();
    // The lines received since the last call, forgotten here (for long runs).
    QStringList takeLines();
    // Frames the simulator received for a slot with a command code.
    int framesWithCode(int slot, int code);
    void stop();

  private:
    QProcess process_;
    QByteArray pending_;
    QStringList lines_;
    bool ready_ = false;
};

}  // namespace testing_support

namespace testing_support {

// Another program on a data folder (zuno-folder-holder, under a prefix of its own): holds
// the folder from its start until it leaves or crashes.
class OtherProgram {
  public:
    OtherProgram(const QString& folder, const QString& prefix);
    ~OtherProgram();
    // "held", "busy <who>" or "failed <why>".
    QString said() const { return said_; }
    qint64 pid() const { return pid_; }
    void leave();  // as a program that ends in order
    void crash();  // SIGKILL: its lock file stays

  private:
    QProcess process_;
    QString said_;
    qint64 pid_ = 0;
};

}  // namespace testing_support
