#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <memory>

namespace corvane {

// The client's log lines kept in a file of the user's state folder, so that a help desk can read what
// happened after the terminal (if there ever was one) is gone. Every line is redacted before it is
// written (redactSecrets, plus the secrets known by value), and the files are bounded: when the file
// reaches its size it becomes "<name>.1" and so on, and the oldest goes.
//
// Lines are buffered and reach the disk on a warning or worse, when the last write to disk is older
// than the flush interval, and at the end: logging must not slow the client down.
class LogFile {
public:
    struct Settings {
        QString folder = {};
        QString fileName = QStringLiteral("corvane.log");
        qint64 maxFileBytes = 1024 * 1024;
        // The file written and the rotated ones kept beside it.
        int files = 2;
        std::chrono::milliseconds flushInterval = std::chrono::seconds(5);
    };

    explicit LogFile(Settings settings);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // $XDG_STATE_HOME/Corvane (by default ~/.local/state/Corvane); ~/Library/Logs/Corvane on macOS.
    static QString defaultFolder();

    // Creates the folder (0700) and the file (0600) and tightens ones that exist. False, with the
    // reason, when the folder cannot be had or the file cannot be opened.
    bool open(QString *reason = nullptr);
    bool isOpen() const;
    QString path() const;
    const Settings &settings() const { return m_settings; }

    // Removed from every line too, wherever they appear.
    void addKnownSecret(const QString &secret);

    // Appends one message. False once writing has failed; the file is then closed and stays so.
    bool write(QtMsgType type, const char *category, const QString &message);
    void flush();

    // One line as the file keeps it: time stamp (UTC), level, category and the redacted message.
    static QString formatLine(const QDateTime &time, QtMsgType type, const char *category,
                              const QString &message, const QStringList &knownSecrets = {});

    // Up to the last `maxBytes` of the log in these settings' folder, whole lines, oldest first, across
    // the rotated files. Empty when there is none.
    static QString tail(const Settings &settings, qint64 maxBytes);

private:
    bool rotate();
    bool openCurrent(QString *reason);
    QString rotatedPath(int index) const;

    Settings m_settings;
    mutable QMutex m_mutex;
    QFile m_file;
    qint64 m_size = 0;
    QElapsedTimer m_sinceFlush;
    QStringList m_knownSecrets;
    bool m_failed = false;
};

// While it lives, every message goes to the handler that was installed before (the console, in the
// format it always had) and then into `file`. A failure to write is told once on the console; the
// console goes on as before. One at a time.
class LogFileHandler {
public:
    explicit LogFileHandler(LogFile &file);
    ~LogFileHandler();

    // Opens `file` and copies the log into it from now on. Where the file cannot be had, says so once
    // on the console and returns null: the console goes on alone.
    static std::unique_ptr<LogFileHandler> start(LogFile &file);

    LogFileHandler(const LogFileHandler &) = delete;
    LogFileHandler &operator=(const LogFileHandler &) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace corvane
