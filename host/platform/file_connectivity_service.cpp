/*
 * Follows a one-word file naming the network kind and reports each change. The constructor watches
 * the file and its folder and reads it once; every file or folder change rereads it, and changed
 * is emitted only when the kind differs from the last one.
 */
#include "file_connectivity_service.h"

#include "core/logging/log_categories.h"

#include <QFile>
#include <QFileInfo>

namespace corvane::host {

FileConnectivityService::FileConnectivityService(QString path, QObject *parent)
    : ConnectivityService(parent), m_path(std::move(path)) {
    // The folder too: a file replaced by a rename is a new file the watcher no longer follows.
    m_watcher.addPath(m_path);
    m_watcher.addPath(QFileInfo(m_path).absolutePath());
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileConnectivityService::reread);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileConnectivityService::reread);
    qCInfo(lcPlatform, "Network state from %s", qUtf8Printable(m_path));
    reread();
}

std::optional<ConnectivityKind> FileConnectivityService::parse(const QByteArray &text) {
    static const std::pair<const char *, ConnectivityKind> kinds[] = {
        {"none", ConnectivityKind::none},           {"ethernet", ConnectivityKind::ethernet},
        {"wifi", ConnectivityKind::wifi},           {"mobile", ConnectivityKind::mobile},
        {"bluetooth", ConnectivityKind::bluetooth}, {"vpn", ConnectivityKind::vpn},
        {"other", ConnectivityKind::other}};
    // Case and surrounding white space are ignored, so " WiFi" followed by a newline names wifi.
    const QByteArray word = text.trimmed().toLower();
    for (const auto &[name, kind] : kinds) {
        if (word == name)
            return kind;
    }
    return std::nullopt;
}

void FileConnectivityService::reread() {
    // A file that was missing at start or replaced by a rename is no longer watched; it is added
    // again once it exists.
    if (!m_watcher.files().contains(m_path) && QFile::exists(m_path))
        m_watcher.addPath(m_path);
    QFile file(m_path);
    // A missing or unreadable file is no network, as a monitor that cannot tell would say.
    const std::optional<ConnectivityKind> read =
        file.open(QIODevice::ReadOnly) ? parse(file.read(64)) : ConnectivityKind::none;
    if (!read) {
        qCWarning(lcPlatform, "%s names no network state; the last one stays", qUtf8Printable(m_path));
        return;
    }
    // An unchanged kind emits nothing, so rewriting the same word is silent; since the kind starts
    // as none, a file saying none at start emits nothing either.
    if (*read == m_kind)
        return;
    m_kind = *read;
    qCInfo(lcPlatform).noquote() << (m_kind == ConnectivityKind::none
                                         ? QStringLiteral("The network is gone")
                                         : QStringLiteral("The network is back"));
    Q_EMIT changed(m_kind);
}

} // namespace corvane::host
