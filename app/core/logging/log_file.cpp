/*
 * Keeps a size-bounded, rotated log file that only its owner can read, and installs a Qt message
 * handler that copies every message into it. LogFileHandler publishes the LogFile and the previous
 * handler through atomics, so that handleMessage can reach them from any thread; it passes each
 * message to the previous handler first and then to LogFile::write. Every LogFile member that
 * touches the file serializes on m_mutex. A write redacts and formats the line, truncates it if it
 * is too long, rotates the files when the budget is reached, and flushes on a warning or worse or
 * once the interval has passed. scheduleFlush posts at most one delayed flush to the application
 * thread for quieter periods. Once a write fails, m_failed stays set until open() is called again.
 */
#include "core/logging/log_file.h"

#include "core/logging/log_categories.h"
#include "core/logging/secret_redaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
#include <QtGlobal>
#include <atomic>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvane {

namespace {

// These are 0600 for files and 0700 for folders.
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A value outside the enum is written as "info".
const char *levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

// On Unix the file's owner uid must equal the process's real uid; on other platforms every file
// passes this check.
bool ownedByThisUser(const QFileInfo &info) {
#ifdef Q_OS_UNIX
    return info.ownerId() == ::getuid();
#else
    Q_UNUSED(info);
    return true;
#endif
}

// Missing parent folders are created with the default permissions, and only the last folder gets
// 0700. An existing path must be a real directory, not a symlink, and owned by this user; it is
// then tightened to 0700, and the result of that call is ignored.
bool makeFolder(const QString &path, QString *reason) {
    const QFileInfo info(path);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        if (!QDir().mkpath(parent) || !QDir().mkdir(path, kOwnerOnlyFolder)) {
            if (reason)
                *reason = QStringLiteral("the folder %1 cannot be created").arg(path);
            return false;
        }
        return true;
    }
    if (!info.isDir() || info.isSymLink() || !ownedByThisUser(info)) {
        if (reason)
            *reason = QStringLiteral("%1 is not a folder of this user").arg(path);
        return false;
    }
    QFile::setPermissions(path, kOwnerOnlyFolder);
    return true;
}

// One message at a time per thread reaches the file: a warning raised while writing goes to the
// console alone instead of back into the file's lock.
thread_local bool t_writing = false;
// These are atomics because Qt may call the handler from any thread while the handler object
// installs or clears them.
std::atomic<LogFile *> s_file{nullptr};
std::atomic<QtMessageHandler> s_previous{nullptr};

// A quiet client still gets its last lines to the disk: one flush an interval after a line stayed in
// the buffer, on the application's thread, and none while nothing is written.
std::atomic<bool> s_flushScheduled{false};

// exchange(true) lets only the first caller post a timer until it fires. The timer is created on
// the application's thread through a queued call, because the writing thread may have no event
// loop. The flag is cleared before the flush, so a line written during the flush schedules the
// next one. Without a QCoreApplication nothing is scheduled.
void scheduleFlush(std::chrono::milliseconds interval) {
    QCoreApplication *const application = QCoreApplication::instance();
    if (!application || s_flushScheduled.exchange(true))
        return;
    QMetaObject::invokeMethod(
        application,
        [interval, application] {
            QTimer::singleShot(interval, application, [] {
                s_flushScheduled = false;
                if (LogFile *const file = s_file.load())
                    file->flush();
            });
        },
        Qt::QueuedConnection);
}

// The previous handler runs first, so the console still gets every message even when the file
// fails. Only the write that turns the file from open to failed sends the notice: after a failure
// the file is closed, wasOpen is false, and later failures stay silent.
void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const QtMessageHandler previous = s_previous.load();
    if (previous)
        previous(type, context, message);
    LogFile *const file = s_file.load();
    if (!file || t_writing)
        return;
    t_writing = true;
    const bool wasOpen = file->isOpen();
    const bool written = file->write(type, context.category, message);
    t_writing = false;
    if (written)
        scheduleFlush(file->settings().flushInterval);
    if (!written && wasOpen && previous) {
        // The notice goes straight to the previous handler with a hand-made context, so it is
        // never written into the file and never passes the category filter.
        const QMessageLogContext own(nullptr, 0, nullptr, "corvane.startup");
        previous(QtWarningMsg, own,
                 QStringLiteral("The log file %1 cannot be written any more; logging to the console only")
                     .arg(file->path()));
    }
}

} // namespace

LogFile::LogFile(Settings settings) : m_settings(std::move(settings)) {}

// Buffered lines reach the disk when the object is destroyed.
LogFile::~LogFile() {
    flush();
}

// With XDG_STATE_HOME unset, empty or relative, the folder is "$HOME/.local/state/Corvane".
QString LogFile::defaultFolder() {
#ifdef Q_OS_MACOS
    return QDir::homePath() + QStringLiteral("/Library/Logs/Corvane");
#else
    // A relative value is invalid by the base directory rules and is ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(state)
                             ? state
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Corvane");
#endif
}

QString LogFile::path() const {
    return m_settings.folder + QLatin1Char('/') + m_settings.fileName;
}

QString LogFile::rotatedPath(int index) const {
    return path() + QLatin1Char('.') + QString::number(index);
}

// Clearing m_failed here lets a file that failed earlier be opened and used again.
bool LogFile::open(QString *reason) {
    const QMutexLocker lock(&m_mutex);
    m_failed = false;
    if (m_settings.folder.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("no folder for the log file");
        return false;
    }
    if (!makeFolder(m_settings.folder, reason))
        return false;
    return openCurrent(reason);
}

// An existing symlink, a non-regular file, or a file of another user is refused. The permissions
// passed to open() only apply when the file is created, so setPermissions tightens a file that
// already existed. m_size starts at the existing size, so appended lines count against the same
// budget.
bool LogFile::openCurrent(QString *reason) {
    m_file.setFileName(path());
    const QFileInfo info(path());
    if (info.exists() && (info.isSymLink() || !info.isFile() || !ownedByThisUser(info))) {
        if (reason)
            *reason = QStringLiteral("%1 is not a file of this user").arg(path());
        return false;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnlyFile)) {
        if (reason)
            *reason = m_file.errorString();
        return false;
    }
    m_file.setPermissions(kOwnerOnlyFile);
    m_size = m_file.size();
    m_sinceFlush.start();
    return true;
}

bool LogFile::isOpen() const {
    const QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

void LogFile::addKnownSecret(const QString &secret) {
    const QMutexLocker lock(&m_mutex);
    if (!secret.isEmpty() && !m_knownSecrets.contains(secret))
        m_knownSecrets.append(secret);
}

// The result looks like "<UTC ISO time with ms> warning corvane.http: text\n"; a null or empty
// category is written as "default". Redaction runs before the line breaks are indented, so a
// secret that spans lines is matched on the original text.
QString LogFile::formatLine(const QDateTime &time, QtMsgType type, const char *category,
                            const QString &message, const QStringList &knownSecrets) {
    QString text = redactSecrets(message, knownSecrets);
    // A message of several lines stays one entry: its later lines are indented under the first.
    text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return time.toUTC().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + QLatin1String(levelName(type)) +
           QLatin1Char(' ') + QLatin1String(category && *category ? category : "default") +
           QStringLiteral(": ") + text + QLatin1Char('\n');
}

// The line cap is max(256, maxFileBytes/4): 262144 bytes for the default 1 MiB, 256 when
// maxFileBytes is 512. A line that is too long keeps longest-8 bytes plus the 7 bytes of "
// [cut]\n".
bool LogFile::write(QtMsgType type, const char *category, const QString &message) {
    const QMutexLocker lock(&m_mutex);
    if (m_failed || !m_file.isOpen())
        return false;
    QByteArray line =
        formatLine(QDateTime::currentDateTimeUtc(), type, category, message, m_knownSecrets).toUtf8();
    // One huge message must not take the whole budget.
    const qint64 longest = std::max<qint64>(256, m_settings.maxFileBytes / 4);
    if (line.size() > longest)
        line = line.left(longest - 8) + QByteArrayLiteral(" [cut]\n");
    // Rotation is skipped while the file is empty, so the first line always goes into the current
    // file even when it alone exceeds the budget. A failed rotation leaves the file closed.
    if (m_size > 0 && m_size + line.size() > m_settings.maxFileBytes && !rotate()) {
        m_failed = true;
        return false;
    }
    if (m_file.write(line) != line.size()) {
        m_file.close();
        m_failed = true;
        return false;
    }
    m_size += line.size();
    // Debug and info lines stay buffered until the interval since the last flush has expired;
    // warnings, critical and fatal messages are flushed at once.
    if ((type != QtDebugMsg && type != QtInfoMsg) ||
        m_sinceFlush.hasExpired(m_settings.flushInterval.count())) {
        if (!m_file.flush()) {
            m_file.close();
            m_failed = true;
            return false;
        }
        m_sinceFlush.start();
    }
    return true;
}

// The timer restarts even when the file is closed, which keeps the interval measured from this
// call.
void LogFile::flush() {
    const QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.flush();
    m_sinceFlush.start();
}

// Runs with m_mutex already held by write(). With files=3, last is 2: ".2" is removed, ".1"
// becomes ".2" and the current file becomes ".1". With files=2 only ".1" is replaced. With files=1
// the current file is simply deleted. Any reason for a failed reopen is discarded.
bool LogFile::rotate() {
    m_file.close();
    const int last = std::max(1, m_settings.files - 1);
    QFile::remove(rotatedPath(last));
    for (int index = last - 1; index >= 1; --index)
        QFile::rename(rotatedPath(index), rotatedPath(index + 1));
    if (m_settings.files > 1)
        QFile::rename(path(), rotatedPath(1));
    else
        QFile::remove(path());
    return openCurrent(nullptr);
}

// Reads the newest file first and prepends each older one, so the result is oldest first; it does
// not take m_mutex. With maxBytes=1000, a 600-byte current file and a 2000-byte ".1", it reads all
// 600 bytes, then the last 400 of ".1", and stops.
QString LogFile::tail(const Settings &settings, qint64 maxBytes) {
    const QString current = settings.folder + QLatin1Char('/') + settings.fileName;
    QStringList paths{current};
    for (int index = 1; index < settings.files; ++index)
        paths.append(current + QLatin1Char('.') + QString::number(index));

    QByteArray text;
    for (const QString &path : paths) {
        if (text.size() >= maxBytes)
            break;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 wanted = maxBytes - text.size();
        if (file.size() > wanted)
            file.seek(file.size() - wanted);
        text.prepend(file.readAll());
    }
    if (text.size() > maxBytes)
        text = text.right(maxBytes);
    // Whole lines only: a line cut at the front could be half of a redacted value's surroundings.
    if (text.size() == maxBytes) {
        const qsizetype firstBreak = text.indexOf('\n');
        text = firstBreak < 0 ? QByteArray() : text.mid(firstBreak + 1);
    }
    return QString::fromUtf8(text);
}

// s_file is stored before the handler is installed, so the very first message sent to
// handleMessage already finds the file. A flag left over from an earlier handler is reset as well.
LogFileHandler::LogFileHandler(LogFile &file) {
    Q_ASSERT(s_file.load() == nullptr);
    s_flushScheduled = false;
    s_file.store(&file);
    m_previous = qInstallMessageHandler(handleMessage);
    s_previous.store(m_previous);
}

std::unique_ptr<LogFileHandler> LogFileHandler::start(LogFile &file) {
    QString reason;
    if (!file.open(&reason)) {
        qCWarning(lcStartup, "The log file cannot be written in %s (%s); logging to the console only",
                  qUtf8Printable(file.settings().folder), qUtf8Printable(reason));
        return nullptr;
    }
    return std::make_unique<LogFileHandler>(file);
}

// The previous handler is restored before s_file is cleared, so no message can reach handleMessage
// after the file is gone. A flush timer still pending then finds null and does nothing.
LogFileHandler::~LogFileHandler() {
    qInstallMessageHandler(m_previous);
    s_file.store(nullptr);
    s_previous.store(nullptr);
}

} // namespace corvane
