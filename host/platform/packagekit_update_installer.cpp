/*
 * Installs a downloaded Debian package through PackageKit on the system bus and restarts into the
 * new program. identify runs dpkg-deb to read the package's Package and Version fields, which
 * identityFrom checks and splits. install creates a transaction and follows its ErrorCode and
 * Finished signals through a TransactionWatch. It asks InstallFiles for the file and waits for
 * Finished within transactionLimit. It then judges success by comparing the installed program's
 * file stamp with the one the constructor took. With no system bus or no package service, the file
 * goes to the desktop's handler instead.
 */
#include "host/platform/packagekit_update_installer.h"

#include "core/logging/log_categories.h"
#include "host/platform/login_start.h"
#include "host/single_instance.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <memory>
#include <sys/stat.h>

namespace corvane::host {

namespace {

// kService is both the bus name and the interface of the main object, which is why
// CreateTransaction passes it twice.
const QString kService = QStringLiteral("org.freedesktop.PackageKit");
const QString kPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString kTransaction = QStringLiteral("org.freedesktop.PackageKit.Transaction");
// No transaction flag: in particular not "only trusted", which a local file never is (it comes from no
// repository; our own signature check vouched for it).
constexpr quint64 kNoFlags = 0;
constexpr uint kExitSuccess = 1;
// The limit for the short calls, CreateTransaction and SetHints; InstallFiles gets the whole
// transactionLimit.
constexpr int kCallMs = 25000;

QString exitName(uint exit) {
    static const char *const names[] = {"unknown",          "success",
                                        "failed",           "cancelled",
                                        "key-required",     "eula-required",
                                        "killed",           "media-change-required",
                                        "need-untrusted",   "cancelled-priority",
                                        "skip-transaction", "repair-required"};
    // Exit codes index the table, with success at index 1 to match kExitSuccess: exitName(3) gives
    // "cancelled" and exitName(20) gives "20".
    return exit < std::size(names) ? QString::fromLatin1(names[exit]) : QString::number(exit);
}

// No package service on this bus at all, rather than one that refused.
bool isAbsent(const QString &errorName) {
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

// The reply may be in before the watcher looks, and awaiting finished then would never resume,
// hence the check. The watcher is freed when the coroutine ends.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage message, int timeoutMs) {
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, timeoutMs));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return watcher->reply();
}

// Logs the detail as a warning and wraps it in a failed outcome, so each failure is logged once,
// where it is made.
UpdateInstaller::Outcome failed(QString detail) {
    qCWarning(lcUpdater, "The update was not installed: %s", qUtf8Printable(detail));
    return {UpdateInstaller::Result::failed, std::move(detail)};
}

} // namespace

// The signals of one transaction, kept until it finishes.
class TransactionWatch : public QObject {
    Q_OBJECT

public:
    // Set by the first end(), whether that comes from Finished or from the service leaving the
    // bus.
    bool finished = false;
    uint exit = 0;
    QString errors;

Q_SIGNALS:
    void done();

public Q_SLOTS:
    // Two ErrorCode signals carrying (3, "a") and (5, "b") leave errors as "error 3: a; error 5:
    // b". Finished carries the exit code as its first argument.
    void onSignal(const QDBusMessage &message) {
        const QVariantList args = message.arguments();
        if (message.member() == QLatin1String("ErrorCode") && args.size() >= 2) {
            if (!errors.isEmpty())
                errors += QLatin1String("; ");
            errors += QStringLiteral("error %1: %2").arg(args[0].toUInt()).arg(args[1].toString());
        } else if (message.member() == QLatin1String("Finished") && !args.isEmpty()) {
            end(args[0].toUInt());
        }
    }
    void end(uint exitCode) {
        // Only the first end counts, so done is emitted once even when Finished and the service's
        // leaving both arrive.
        if (finished)
            return;
        finished = true;
        exit = exitCode;
        Q_EMIT done();
    }
};

// The stamp is taken here, before any install, so install can later tell whether the file changed.
PackageKitUpdateInstaller::PackageKitUpdateInstaller(Settings settings, QObject *parent)
    : UpdateInstaller(parent), m_settings(std::move(settings)),
      m_startStamp(stampOf(m_settings.installedProgram)) {}

PackageKitUpdateInstaller::FileStamp PackageKitUpdateInstaller::stampOf(const QString &path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Nanoseconds: 10 s and 5 ns give 10000000005. A replaced file shows a different inode, and a
    // rewritten one a different modification time.
    return {.exists = true,
            .device = quint64(info.st_dev),
            .inode = quint64(info.st_ino),
            .modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool PackageKitUpdateInstaller::installsUpdates() const {
    if (m_settings.installedProgram.isEmpty() || m_settings.runningProgram.isEmpty())
        return false;
    // Both paths are resolved through links. A missing file resolves to empty, which never counts
    // as equal, so a process run from anywhere but the installed program does not install updates.
    const QString installed = QFileInfo(m_settings.installedProgram).canonicalFilePath();
    return !installed.isEmpty() && installed == QFileInfo(m_settings.runningProgram).canonicalFilePath();
}

std::optional<PackageIdentity>
PackageKitUpdateInstaller::identityFrom(const QString &name, const QString &debianVersion, QString *reason) {
    // A name starts with a lowercase letter or digit and has at least two characters: "corvane"
    // passes, while "a" and "Corvane" do not.
    static const QRegularExpression packageName(QStringLiteral("^[a-z0-9][a-z0-9.+-]+$"));
    // Split at the last '-': the greedy first part may hold '-' itself.
    static const QRegularExpression version(QStringLiteral("^([0-9][A-Za-z0-9.+~-]*)-([A-Za-z0-9.+~]+)$"));
    // Writes the reason only when the caller passed a place to put it.
    const auto refuse = [reason](QString why) -> std::optional<PackageIdentity> {
        if (reason)
            *reason = std::move(why);
        return std::nullopt;
    };
    if (!packageName.match(name).hasMatch())
        return refuse(QStringLiteral("\"%1\" is not a package name").arg(name));
    // Checked apart from the pattern, which cannot match ':' either, so that the refusal names the
    // epoch.
    if (debianVersion.contains(QLatin1Char(':')))
        return refuse(
            QStringLiteral("version \"%1\" has an epoch, which our packages never have").arg(debianVersion));
    // "1.0.0-7" gives 1.0.0 and 7, and "1.0-rc-2" gives 1.0-rc and 2. "1.0.0" fails because it has
    // no '-'.
    const QRegularExpressionMatch match = version.match(debianVersion);
    if (!match.hasMatch())
        return refuse(QStringLiteral("version \"%1\" is not a version with a build part").arg(debianVersion));
    return PackageIdentity{.name = name, .version = match.captured(1), .buildNumber = match.captured(2)};
}

QCoro::Task<std::optional<PackageIdentity>> PackageKitUpdateInstaller::identify(QString file) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        qCWarning(lcUpdater, "Cannot read the update %s: no such file", qUtf8Printable(file));
        co_return std::nullopt;
    }
    QProcess dpkgDeb;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C locale keeps dpkg-deb's messages independent of the user's language.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    dpkgDeb.setProcessEnvironment(environment);
    // An absolute path never reads as an option. (The list is built apart: GCC 12 fails on a braced list
    // inside a co_await.)
    const QStringList arguments{QStringLiteral("-f"), info.absoluteFilePath(), QStringLiteral("Package"),
                                QStringLiteral("Version")};
    // identifyLimit bounds the start and the wait for the end separately, so a stuck dpkg-deb
    // costs at most twice that.
    const bool started = co_await qCoro(dpkgDeb).start(QStringLiteral("dpkg-deb"), arguments,
                                                       QIODevice::ReadOnly, m_settings.identifyLimit);
    if (!started) {
        qCWarning(lcUpdater, "Cannot read the update %s: dpkg-deb does not start (%s)", qUtf8Printable(file),
                  qUtf8Printable(dpkgDeb.errorString()));
        co_return std::nullopt;
    }
    const bool ended = co_await qCoro(dpkgDeb).waitForFinished(m_settings.identifyLimit);
    if (!ended) {
        dpkgDeb.kill();
        dpkgDeb.waitForFinished(1000);
        qCWarning(lcUpdater, "Cannot read the update %s: dpkg-deb did not finish", qUtf8Printable(file));
        co_return std::nullopt;
    }
    // A crash or a nonzero exit means dpkg-deb cannot read the file as a package; the first 300
    // bytes of its error output go to the log.
    if (dpkgDeb.exitStatus() != QProcess::NormalExit || dpkgDeb.exitCode() != 0) {
        qCWarning(lcUpdater, "The update %s is not a Debian package: %s", qUtf8Printable(file),
                  dpkgDeb.readAllStandardError().trimmed().left(300).constData());
        co_return std::nullopt;
    }
    QString name;
    QString version;
    // "Package: " and "Version: " are both nine characters long, so "Version: 1.0.0-7" gives
    // "1.0.0-7". A field that is absent stays empty, and identityFrom refuses an empty name or
    // version.
    for (const QString &line : QString::fromUtf8(dpkgDeb.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Package: ")))
            name = line.mid(9).trimmed();
        else if (line.startsWith(QLatin1String("Version: ")))
            version = line.mid(9).trimmed();
    }
    QString reason;
    std::optional<PackageIdentity> identity = identityFrom(name, version, &reason);
    if (!identity)
        qCWarning(lcUpdater, "The update %s is not one of our packages: %s", qUtf8Printable(file),
                  qUtf8Printable(reason));
    co_return identity;
}

QCoro::Task<UpdateInstaller::Outcome> PackageKitUpdateInstaller::install(QString file) {
    // The path is made absolute here because another process opens the file, and that process does
    // not share this one's working directory.
    const QString path = QFileInfo(file).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::systemBus();
    // Having no system bus is treated like having no package service: the desktop's handler is
    // tried.
    if (!bus.isConnected())
        co_return openInDesktop(path, QStringLiteral("no system bus: %1").arg(bus.lastError().message()));

    const QDBusMessage created = co_await callAsync(
        bus, QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CreateTransaction")),
        kCallMs);
    if (created.type() != QDBusMessage::ReplyMessage) {
        // Only a service that is absent hands over to the desktop; one that is there and refuses
        // makes the update fail.
        if (isAbsent(created.errorName()))
            co_return openInDesktop(path, created.errorMessage());
        co_return failed(QStringLiteral("the package service gave no transaction: %1 (%2)")
                             .arg(created.errorMessage(), created.errorName()));
    }
    const QString transaction = qdbus_cast<QDBusObjectPath>(created.arguments().value(0)).path();
    if (transaction.isEmpty())
        co_return failed(QStringLiteral("the package service gave no transaction path"));

    // Listening before the transaction starts, to the service that made it (its unique name: a service
    // started again under the same name would not know this transaction).
    const QString owner = created.service();
    // The watch lives in this coroutine's frame. Each of the two signals is subscribed by name
    // from the service's unique name, and a failure to subscribe either one ends the install.
    TransactionWatch watch;
    const QStringList members{QStringLiteral("ErrorCode"), QStringLiteral("Finished")};
    for (const QString &member : members) {
        if (!bus.connect(owner, transaction, kTransaction, member, &watch, SLOT(onSignal(QDBusMessage))))
            co_return failed(
                QStringLiteral("cannot follow the transaction: %1").arg(bus.lastError().message()));
    }
    QDBusServiceWatcher gone(owner, bus, QDBusServiceWatcher::WatchForUnregistration);
    // A service that leaves the bus ends the wait at once with exit 0, which then reads as
    // "unknown", with the reason in errors.
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &watch, [&watch] {
        watch.errors += QStringLiteral("the package service ended during the transaction");
        watch.end(0);
    });

    QDBusMessage hints =
        QDBusMessage::createMethodCall(owner, transaction, kTransaction, QStringLiteral("SetHints"));
    hints << QStringList{QStringLiteral("interactive=true")};
    // Hints are advisory: a refusal is logged and the install goes on.
    const QDBusMessage hinted = co_await callAsync(bus, hints, kCallMs);
    if (hinted.type() != QDBusMessage::ReplyMessage)
        qCInfo(lcUpdater, "The package service took no hints: %s", qUtf8Printable(hinted.errorMessage()));

    QDBusMessage installFiles =
        QDBusMessage::createMethodCall(owner, transaction, kTransaction, QStringLiteral("InstallFiles"));
    // kNoFlags goes as a 64-bit unsigned value, followed by the one file as a list of paths.
    installFiles << QVariant::fromValue(kNoFlags) << QStringList{path};
    // polkit asks for the administrator's password through the desktop's agent.
    installFiles.setInteractiveAuthorizationAllowed(true);
    // Started before InstallFiles so that the call and the wait for Finished share one limit: with
    // 15 minutes and a reply after 2, the wait gets 13.
    const QDeadlineTimer deadline(m_settings.transactionLimit);
    qCInfo(lcUpdater, "Installing %s through the package service", qUtf8Printable(path));
    // This call gets the whole limit rather than kCallMs, since its reply may come only after the
    // user has answered the password prompt.
    const QDBusMessage started =
        co_await callAsync(bus, installFiles, int(m_settings.transactionLimit.count()));
    if (started.type() != QDBusMessage::ReplyMessage)
        co_return failed(QStringLiteral("the package service refused the file: %1 (%2)")
                             .arg(started.errorMessage(), started.errorName()));

    // Finished may already have arrived while InstallFiles was awaited, and waiting for done then
    // would never end, so the flag is checked first.
    if (!watch.finished) {
        const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
        const auto done = co_await qCoro(&watch, &TransactionWatch::done, left);
        // On timeout the transaction is cancelled without waiting for the reply, and a 15-minute
        // limit reads as "after 15 minutes".
        if (!done && !watch.finished) {
            bus.asyncCall(
                QDBusMessage::createMethodCall(owner, transaction, kTransaction, QStringLiteral("Cancel")));
            co_return failed(
                QStringLiteral("the package service had not finished after %1 minutes; cancelled")
                    .arg(std::chrono::duration_cast<std::chrono::minutes>(m_settings.transactionLimit)
                             .count()));
        }
    }
    // Any code other than success fails: exit 3 with one error reads "ended with cancelled (error
    // 3: …)".
    if (watch.exit != kExitSuccess)
        co_return failed(QStringLiteral("the package service ended with %1%2")
                             .arg(exitName(watch.exit), watch.errors.isEmpty()
                                                            ? QString()
                                                            : QStringLiteral(" (%1)").arg(watch.errors)));

    // Only a program that really changed makes a restart worth it.
    const FileStamp now = stampOf(m_settings.installedProgram);
    if (!now.exists)
        co_return failed(QStringLiteral("the package service reported success, but %1 is not there")
                             .arg(m_settings.installedProgram));
    if (now == m_startStamp)
        co_return failed(QStringLiteral("the package service reported success, but %1 is the same file as "
                                        "before: the package did not replace it")
                             .arg(m_settings.installedProgram));
    qCInfo(lcUpdater, "The update is installed: %s is the new program",
           qUtf8Printable(m_settings.installedProgram));
    co_return Outcome{Result::installed, {}};
}

// Used when no package service is there. The result is openedInDesktop rather than installed,
// since what the desktop's handler does with the file is not followed.
UpdateInstaller::Outcome PackageKitUpdateInstaller::openInDesktop(const QString &file, const QString &why) {
    qCInfo(lcUpdater, "No package service answers (%s): the desktop's handler for packages gets the file",
           qUtf8Printable(why));
    // The desktop's handlers are a GUI application's; a test harness without one has none.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return failed(QStringLiteral("no package service (%1) and no desktop to hand the file to").arg(why));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        return failed(
            QStringLiteral("no package service (%1), and the desktop has no handler for the file").arg(why));
    return {Result::openedInDesktop, QStringLiteral("no package service: %1").arg(why)};
}

bool PackageKitUpdateInstaller::restart() {
    // The new program waits for this one to end before it takes the single instance over. The user asked
    // for it from the window, so it shows its window even when this one was started at login.
    QStringList arguments = m_settings.arguments;
    // Removing before appending leaves the replace argument exactly once and no autostart
    // argument: {--autostart, x} becomes {x, replace argument}.
    arguments.removeAll(SingleInstance::replaceArgument());
    arguments.removeAll(autostartArgument());
    arguments.append(SingleInstance::replaceArgument());
    qint64 pid = 0;
    // A start that fails leaves this process running and returns false; pid is only used for the
    // log.
    if (!QProcess::startDetached(m_settings.installedProgram, arguments, QString(), &pid)) {
        qCWarning(lcUpdater, "The updated program %s cannot be started; this one runs on",
                  qUtf8Printable(m_settings.installedProgram));
        return false;
    }
    qCInfo(lcUpdater, "The updated program runs (process %lld); this one ends", static_cast<long long>(pid));
    // Through the normal end, so that destructors run and the stores are written out.
    QCoreApplication::quit();
    return true;
}

} // namespace corvane::host

#include "packagekit_update_installer.moc"
