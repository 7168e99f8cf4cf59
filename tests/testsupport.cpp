/*
 * Test helpers: scoped changes to process state (the ZUNO_PREFIX variable, the file-size limit),
 * event-loop waits and delayed actions, a layout check that reports widget texts larger than their
 * room, and wrappers for outside processes. The outside pieces are a pseudo-terminal linked at a
 * path, the zuno-sim simulator whose stdout is split into lines, and zuno-folder-holder. The
 * scoped classes put back in their destructors what their constructors changed, so nested ones
 * unwind in reverse scope order. SimProcess sees new output only when lines() runs, which its
 * other members call for it.
 */
#include "testsupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QWidget>

#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/paths.h"

#include <sys/resource.h>
#include <csignal>

namespace testing_support {

// previous_ is read before qputenv overwrites the variable so the destructor can restore it, and
// preparePrefix runs only once the variable points at the temporary directory.
TempPrefix::TempPrefix() : previous_(qgetenv("ZUNO_PREFIX")) {
    qputenv("ZUNO_PREFIX", dir_.path().toLocal8Bit());
    platform::preparePrefix();
}

TempPrefix::~TempPrefix() {
    qputenv("ZUNO_PREFIX", previous_);
}

QString TempPrefix::zunoDir() const {
    return dir_.path() + "/drive_c/ZUNO";
}

FileSizeLimit::FileSizeLimit(long bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // the write returns EFBIG instead of ending the process
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    previous_ = r.rlim_cur;
    // Only the soft limit is lowered, and the hard limit is left alone, so the destructor can
    // raise the soft limit back without privileges.
    r.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = previous_;
    setrlimit(RLIMIT_FSIZE, &r);
}

void pressAccessibly(QWidget* control) {
    // Does nothing when the widget has no accessible interface or that interface offers no
    // actions.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    if (a && a->actionInterface())
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QString binDir() {
    const QString env = qEnvironmentVariable("ZUNO_BIN_DIR");
    // With ZUNO_BIN_DIR unset and the test in /b/tests, this gives /b/tests/../bin.
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : env;
}

void settle(int ms) {
    // The condition never holds, so the wait lasts the whole `ms`.
    platform::WaitUntil([] { return false; }, std::chrono::milliseconds(ms));
}

bool waitFor(const std::function<bool()>& done, int ms) {
    return platform::WaitUntil(done, std::chrono::milliseconds(ms));
}

// Runs `action` once, as soon as `when` holds (checked every 10 ms).
void once(const std::function<bool()>& when, std::function<void()> action) {
    // The timer has no parent. It deletes itself after firing the action; if `when` never holds it
    // keeps polling.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, when, action] {
        if (!when()) return;
        // Stopped before `action` runs, so a nested event loop inside the action cannot fire the
        // timer a second time.
        t->stop();
        t->deleteLater();
        action();
    });
    t->start();
}

QStringList messageTexts(const platform::ScriptedDialogs& dialogs) {
    QStringList out;
    for (const auto& m : dialogs.messages()) out << m.text;
    return out;
}

namespace {

QString fitLine(const QWidget* w, const QString& text, QSize need, QSize room) {
    // Returns "" when both dimensions fit. For example, a need of 120x16 in a room of 100x20 is
    // too wide and yields one report line.
    if (need.width() <= room.width() && need.height() <= room.height()) return {};
    return QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6\n")
        .arg(w->objectName(), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

QString labelCut(const QLabel* l) {
    const QFontMetrics fm(l->font());
    QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    // A negative indent on a framed label means half the width of 'x', the same rule QLabel
    // applies when drawing.
    if (indent < 0 && l->frameWidth() > 0) indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    // The indent narrows only the sides the text is aligned to.
    if (indent > 0) {
        if (l->alignment() & Qt::AlignLeft) room.setLeft(room.left() + indent);
        if (l->alignment() & Qt::AlignRight) room.setRight(room.right() - indent);
    }
    QSize need(fm.horizontalAdvance(l->text()), fm.height());
    // Wrapped text can break at spaces, so its width need is the widest single word and its height
    // is that of the text wrapped to the room. For example, "Save all files" in 60 px needs only
    // the width of "files" but may need three lines of height.
    if (l->wordWrap()) {
        int widest = 0;
        for (const QString& word : l->text().split(QLatin1Char(' ')))
            widest = std::max(widest, fm.horizontalAdvance(word));
        need = {widest,
                fm.boundingRect(room, Qt::TextWordWrap | l->alignment(), l->text()).height()};
    }
    return fitLine(l, l->text(), need, room.size());
}

QString buttonCut(const QAbstractButton* b, QStyle::SubElement contents) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.iconSize = b->iconSize();
    const QRect room = b->style()->subElementRect(contents, &opt, b);
    const QFontMetrics fm(b->font());
    // '&' marks a mnemonic and is not drawn, so it is removed for measuring; the report still
    // shows the text as set.
    const QString text = QString(b->text()).remove(QLatin1Char('&'));
    return fitLine(b, b->text(), QSize(fm.horizontalAdvance(text), fm.height()), room.size());
}

QString groupBoxCut(const QGroupBox* g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    // The label rectangle is clipped to the box, so a title reaching past the box's edge counts as
    // cut.
    const QRect room = g->style()
                           ->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g)
                           .intersected(g->rect());
    const QFontMetrics fm(g->font());
    const QString text = QString(g->title()).remove(QLatin1Char('&'));
    return fitLine(g, g->title(), QSize(fm.horizontalAdvance(text), fm.height()), room.size());
}

QString lineEditCut(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    // The frame width set here changes the contents rectangle the style returns.
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    room = room.marginsRemoved(m).adjusted(2, 1, -2, -1);  // the line edit's own inner margin
    const QFontMetrics fm(e->font());
    return fitLine(e, e->displayText(), QSize(fm.horizontalAdvance(e->displayText()), fm.height()),
                   room.size());
}

}  // namespace

std::string cutTexts(QWidget* top) {
    QCoreApplication::sendPostedEvents();  // texts set last are laid out first
    // Activating the layout brings geometries up to date before any rectangle is measured.
    if (top->layout()) top->layout()->activate();
    QString out;
    // The comma expression polishes the widget, so its style and font are applied before
    // measuring, and still yields true; it runs only for widgets visible within `top`.
    auto shown = [top](QWidget* w) { return w->isVisibleTo(top) && (w->ensurePolished(), true); };
    for (QLabel* l : top->findChildren<QLabel*>())
        if (!l->text().isEmpty() && shown(l)) out += labelCut(l);
    for (QPushButton* b : top->findChildren<QPushButton*>())
        if (!b->text().isEmpty() && shown(b)) out += buttonCut(b, QStyle::SE_PushButtonContents);
    for (QRadioButton* b : top->findChildren<QRadioButton*>())
        if (!b->text().isEmpty() && shown(b)) out += buttonCut(b, QStyle::SE_RadioButtonContents);
    for (QLineEdit* e : top->findChildren<QLineEdit*>())
        if (!e->displayText().isEmpty() && shown(e)) out += lineEditCut(e);
    for (QGroupBox* g : top->findChildren<QGroupBox*>())
        if (!g->title().isEmpty() && shown(g)) out += groupBoxCut(g);
    return out.toStdString();
}

QString savePng(QWidget* w, const QString& name) {
    const QString dir = binDir() + "/../screenshots";
    // mkpath creates the screenshots folder and any missing parents.
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + ".png");
    w->grab().save(path);
    return path;
}

}  // namespace testing_support

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>

namespace testing_support {

PtyLink::PtyLink(const QString& linkPath) : link_(linkPath) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    // Keeping the device end open lets the program close and reopen it.
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave_, &t);
    // Raw mode stops echo, line buffering and character translation, so bytes pass between both
    // ends unchanged.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    QFile::remove(linkPath);
    QFile::link(QString::fromLocal8Bit(name), linkPath);
}

PtyLink::~PtyLink() {
    // The link is removed before the descriptors are closed.
    QFile::remove(link_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

QByteArray PtyLink::read(int atLeast, int timeoutMs) {
    QByteArray out;
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // Until `atLeast` bytes are collected each poll waits up to timeoutMs; after that it waits
        // 0 ms, so the loop only drains what is already buffered. With atLeast 0 it never waits.
        const int wait = out.size() >= atLeast ? 0 : timeoutMs;
        if (::poll(&p, 1, wait) <= 0) break;
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
    }
    return out;
}

void PtyLink::write(const QByteArray& data) {
    if (::write(master_, data.constData(), size_t(data.size())) < 0) return;
}

}  // namespace testing_support

namespace testing_support {

SimProcess::SimProcess(const QString& linkPath, const QStringList& args) {
    // stderr goes straight to the test's own stderr; only stdout is captured for trace lines.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(binDir() + "/zuno-sim", QStringList{"--link", linkPath} + args);
    // Waits at most 10 s for a line starting with "ready " or for the simulator to exit, calling
    // lines() on each check to pull in output.
    platform::WaitUntil(
        [this] {
            lines();
            for (const QString& l : lines_)
                if (l.startsWith("ready ")) return true;
            return process_.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(10));
    // ready_ stays false if the wait ended by timeout or by the process exiting.
    for (const QString& l : lines_)
        if (l.startsWith("ready ")) ready_ = true;
}

SimProcess::~SimProcess() {
    stop();
}

void SimProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // terminate asks first; kill follows only if the simulator has not exited within 3 s.
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
}

void SimProcess::command(const QString& line) {
    process_.write((line + "\n").toLocal8Bit());
}

QStringList SimProcess::lines() {
    // pending_ keeps a trailing partial line until its newline arrives. For example, "a\nb" adds
    // "a" to lines_ and leaves "b" pending.
    pending_ += process_.readAllStandardOutput();
    qsizetype eol;
    while ((eol = pending_.indexOf('\n')) >= 0) {
        lines_ << QString::fromLocal8Bit(pending_.left(eol)).trimmed();
        pending_.remove(0, eol + 1);
    }
    return lines_;
}

QStringList SimProcess::takeLines() {
    QStringList out = lines();
    lines_.clear();
    return out;
}

int SimProcess::framesWithCode(int slot, int code) {
    // The trailing space, matched against each line with a space appended, keeps code=2 from
    // matching code=23 while still matching a line that ends right after the code.
    const QString wanted = QStringLiteral("rx slot=%1 code=%2 ").arg(slot).arg(code);
    int n = 0;
    for (const QString& l : lines())
        if ((l + ' ').startsWith(wanted)) ++n;
    return n;
}

}  // namespace testing_support

namespace testing_support {

OtherProgram::OtherProgram(const QString& folder, const QString& prefix) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUNO_PREFIX"), prefix);
    process_.setProcessEnvironment(env);
    process_.start(binDir() + QStringLiteral("/zuno-folder-holder"), {folder});
    // said_ is the first line the holder prints, read after waiting up to 5 s for it to start and
    // 5 s for output; pid_ is 0 if it never started.
    if (process_.waitForStarted(5000)) process_.waitForReadyRead(5000);
    pid_ = process_.processId();
    said_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

OtherProgram::~OtherProgram() {
    if (process_.state() == QProcess::NotRunning) return;
    // An orderly exit is tried first; SIGKILL follows only if the holder is still running.
    leave();
    if (process_.state() != QProcess::NotRunning) crash();
}

void OtherProgram::leave() {
    // Closes the holder's standard input and waits up to 5 s for it to exit.
    process_.closeWriteChannel();
    process_.waitForFinished(5000);
}

void OtherProgram::crash() {
    process_.kill();  // SIGKILL
    process_.waitForFinished(5000);
}

}  // namespace testing_support
