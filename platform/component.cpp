// Compiled into the host (platform library) and into each component library, so it
// uses nothing of the platform but this file and keeps no state in memory but loaded
// library handles.
#include "platform/component.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QSettings>
#include <algorithm>

namespace platform {

// Status::Failed, and any value outside the listed cases, falls through to the generic text.
QString statusText(Status status) {
    switch (status) {
        case Status::Ok:
            return QStringLiteral("OK");
        case Status::False:
            return QStringLiteral("False");
        case Status::NotRegistered:
            return QStringLiteral("Class not registered");
        case Status::LoadFailed:
            return QStringLiteral("Component library cannot be loaded");
        case Status::NoInterface:
            return QStringLiteral("No such interface supported");
        case Status::MemberNotFound:
            return QStringLiteral("Object doesn't support this property or method");
        case Status::BadArgCount:
            return QStringLiteral("Wrong number of arguments");
        case Status::TypeMismatch:
            return QStringLiteral("Type mismatch");
        case Status::Overflow:
            return QStringLiteral("Overflow");
        case Status::InvalidValue:
            return QStringLiteral("Invalid property value");
        case Status::ObjectGone:
            return QStringLiteral("Object has been destroyed");
        case Status::Failed:
            break;
    }
    return QStringLiteral("Unspecified failure");
}

// The exception's message is the status text, and the status itself is kept for callers that test
// it.
ComError::ComError(Status status)
    : std::runtime_error(statusText(status).toStdString()), status_(status) {}

// ---- Registry -------------------------------------------------------------------------

// Same rule as the program's prefix: $ZUNO_PREFIX, else ~/.zuno.
static QString prefixFolder() {
    const QString env = qEnvironmentVariable("ZUNO_PREFIX");
    if (!env.isEmpty()) return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/.zuno");
}

QString registryFile() {
    return prefixFolder() + QStringLiteral("/components.ini");
}

// One group per programmatic id, named by the id as registered.
static QString groupOf(QSettings& reg, const QString& progId) {
    // The match ignores case, but the group's stored spelling is returned, so removal and reads
    // hit the exact group. An empty result means there is no such group.
    const QStringList groups = reg.childGroups();
    for (const QString& g : groups)
        if (g.compare(progId, Qt::CaseInsensitive) == 0) return g;
    return {};
}

// A group whose name differs only in case is removed first, so one id never has two groups. Values
// are written only when changed, so an unchanged registration leaves the file and its modification
// time alone, which registerComponentsIn relies on.
bool registerClass(const Registration& entry) {
    if (entry.progId.isEmpty() || entry.classId.isEmpty() || entry.library.isEmpty()) return false;
    QDir().mkpath(prefixFolder());
    QSettings reg(registryFile(), QSettings::IniFormat);
    const QString old = groupOf(reg, entry.progId);
    if (!old.isEmpty() && old != entry.progId) reg.remove(old);
    reg.beginGroup(entry.progId);
    if (reg.value("CLSID").toString() != entry.classId) reg.setValue("CLSID", entry.classId);
    if (reg.value("InprocServer").toString() != entry.library)
        reg.setValue("InprocServer", entry.library);
    reg.endGroup();
    reg.sync();
    return reg.status() == QSettings::NoError;
}

bool unregisterClass(const QString& progId) {
    QSettings reg(registryFile(), QSettings::IniFormat);
    const QString g = groupOf(reg, progId);
    // An id that is not registered counts as unregistered successfully.
    if (g.isEmpty()) return true;
    reg.remove(g);
    reg.sync();
    return reg.status() == QSettings::NoError;
}

std::optional<Registration> lookupClass(const QString& progId) {
    // A missing registry file is checked first, so a lookup never creates one. Entries lacking a
    // class id or library are treated as absent, and the stored group name is returned as the id.
    if (!QFileInfo::exists(registryFile())) return std::nullopt;
    QSettings reg(registryFile(), QSettings::IniFormat);
    const QString g = groupOf(reg, progId);
    if (g.isEmpty()) return std::nullopt;
    reg.beginGroup(g);
    Registration r{g, reg.value("CLSID").toString(), reg.value("InprocServer").toString()};
    if (r.classId.isEmpty() || r.library.isEmpty()) return std::nullopt;
    return r;
}

// Libraries once loaded stay loaded: their code runs inside the host's widgets. The table
// outlives the static destructors, so what it holds is still reachable at exit.
static QLibrary* loadLibrary(const QString& path, QString* error) {
    // A failed load is not stored, so a later call tries the path again. Lookups use the exact
    // path string.
    static auto& loaded = *new QHash<QString, QLibrary*>;
    if (QLibrary* lib = loaded.value(path)) return lib;
    auto* lib = new QLibrary(path);
    if (!lib->load()) {
        if (error) *error = lib->errorString();
        delete lib;
        return nullptr;
    }
    loaded.insert(path, lib);
    return lib;
}

static QString executableDir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Without an application object the directory comes from the /proc/self/exe link, which only
    // exists on Linux.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// The component libraries an installation carries, by their soname links: a link survives
// upgrades of the library file behind it, and its name is found without listing a folder.
static const char* const kComponentLibraries[] = {"libvantaled.so.1"};

#ifndef ZUNO_COMPONENT_DIR_FROM_BINDIR
#define ZUNO_COMPONENT_DIR_FROM_BINDIR "../lib"
#endif

QStringList componentFolders() {
    return componentFolders(executableDir());
}

// Order is the configured folder, then ../lib, then the executable's own folder, with duplicates
// dropped after cleaning. For /opt/z/bin with the default setting, this gives /opt/z/lib and
// /opt/z/bin.
QStringList componentFolders(const QString& exe) {
    QStringList folders;
    for (const QString& rel : {QStringLiteral(ZUNO_COMPONENT_DIR_FROM_BINDIR),
                               QStringLiteral("../lib"), QStringLiteral(".")}) {
        const QString dir = QDir::cleanPath(exe + '/' + rel);
        if (!folders.contains(dir)) folders.append(dir);
    }
    return folders;
}

// Registered from this path, and the file not replaced since the registry was last written
// (an installation gives the file a new status-change time whatever its stored time):
// nothing to load, which keeps the library out of the program's start.
static bool registeredUnchanged(const QString& library) {
    const QFileInfo registry(registryFile());
    const QFileInfo file(library);  // behind the soname link
    if (!registry.exists() || !file.exists()) return false;
    // Both the modification and status-change times count. A tie with the registry's time is
    // treated as changed, so the library is registered again.
    if (std::max(file.lastModified(), file.metadataChangeTime()) >= registry.lastModified())
        return false;
    QSettings reg(registry.filePath(), QSettings::IniFormat);
    const QStringList groups = reg.childGroups();
    // The library path must match the stored path exactly, with a non-empty class id, for the
    // check to skip loading.
    for (const QString& g : groups)
        if (reg.value(g + QStringLiteral("/InprocServer")).toString() == library &&
            !reg.value(g + QStringLiteral("/CLSID")).toString().isEmpty())
            return true;
    return false;
}

// A registration that changed nothing leaves the file's time; it is now current all the same.
static void markRegistryCurrent() {
    QFile reg(registryFile());
    // Setting the file time needs the file open for writing. Failure is silent and only means the
    // next start registers again.
    if (reg.open(QIODevice::ReadWrite))
        reg.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

// For each library, the search stops at the first folder where it is either already current or
// registers with Ok. A folder whose library fails is passed over for the next one. Any success
// makes the result true, and a loaded library stays loaded.
bool registerComponentsIn(const QStringList& folders) {
    bool registered = false;
    for (const char* name : kComponentLibraries) {
        for (const QString& dir : folders) {
            const QString path = QDir(dir).absoluteFilePath(QString::fromLatin1(name));
            if (!QFileInfo(path).isFile()) continue;
            if (registeredUnchanged(path)) {
                registered = true;
                break;
            }
            QLibrary* lib = loadLibrary(path, nullptr);
            auto fn = lib ? reinterpret_cast<DllRegisterServerFn>(lib->resolve("DllRegisterServer"))
                          : nullptr;
            if (fn && Status(fn()) == Status::Ok) {
                markRegistryCurrent();
                registered = true;
                break;
            }
        }
    }
    return registered;
}

bool registerComponentsBesideExecutable() {
    return registerComponentsIn(componentFolders());
}

// An empty result means only that the class is registered and its library file exists; the library
// is not loaded to check it.
QString componentProblem(const QString& progId) {
    const std::optional<Registration> reg = lookupClass(progId);
    if (!reg) return progId + QStringLiteral(": ") + statusText(Status::NotRegistered);
    if (!QFileInfo(reg->library).isFile())
        return progId + QStringLiteral(": ") + statusText(Status::LoadFailed) +
               QStringLiteral(": ") + reg->library;
    return {};
}

// ---- Host side ------------------------------------------------------------------------

static void check(Status s) {
    if (s != Status::Ok) throw ComError(s);
}

Control::~Control() {
    instance_->release();
}

QWidget* Control::widget() const {
    return instance_->widget();
}

// This is a linear search over the members the factory described, with case ignored, as dispatch
// names are looked up.
std::optional<int> Control::dispIdOf(const QString& name) const {
    for (const MemberDesc& m : desc_.members)
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) return m.dispid;
    return std::nullopt;
}

// Any non-Ok status from the instance is thrown as ComError, and a value is returned only on Ok.
QVariant Control::get(int dispid) const {
    QVariant v;
    check(instance_->get(dispid, v));
    return v;
}

void Control::put(int dispid, const QVariant& value) {
    check(instance_->put(dispid, value));
}

QVariant Control::invoke(int dispid, QVariantList args) {
    QVariant result;
    check(instance_->invoke(dispid, args, result));
    return result;
}

void Control::setEventSink(EventHandler events, PropertyChangedHandler changes) {
    instance_->advise(std::move(events), std::move(changes));
}

Status Control::readProperties(const PropertyBag& bag) {
    return instance_->readProperties(bag);
}

PropertyBag Control::writeProperties() const {
    return instance_->writeProperties();
}

QSize Control::extent() const {
    return instance_->extent();
}

void Control::setExtent(QSize twips) {
    instance_->setExtent(twips);
}

// The steps are lookup, load, resolve DllGetClassObject, get the factory, then create the
// instance. Each step's failure returns null with its reason prefixed by the id. An Ok status that
// still yields a null pointer is reported as Failed. The control takes the factory's description
// for name lookups.
std::unique_ptr<Control> CreateObject(const QString& progId, QWidget* parent, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<Control> {
        if (error) *error = progId + QStringLiteral(": ") + why;
        return nullptr;
    };
    const std::optional<Registration> reg = lookupClass(progId);
    if (!reg) return fail(statusText(Status::NotRegistered));
    QString why;
    QLibrary* lib = loadLibrary(reg->library, &why);
    if (!lib) return fail(statusText(Status::LoadFailed) + QStringLiteral(": ") + why);
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(lib->resolve("DllGetClassObject"));
    if (!getClassObject) return fail(statusText(Status::LoadFailed));
    void* object = nullptr;
    Status s =
        Status(getClassObject(reg->classId.toUtf8().constData(), IID_IClassFactory, &object));
    if (s != Status::Ok || !object) return fail(statusText(s == Status::Ok ? Status::Failed : s));
    auto* factory = static_cast<IClassFactory*>(object);
    IControl* instance = nullptr;
    s = factory->createInstance(parent, &instance);
    if (s != Status::Ok || !instance) return fail(statusText(s == Status::Ok ? Status::Failed : s));
    return std::make_unique<Control>(instance, factory->describe());
}

}  // namespace platform
