#pragma once

#include "core/platform/connectivity_service.h"

#include <QFileSystemWatcher>
#include <QString>
#include <optional>

namespace corvane::host {

// The network as a file says it is: one word ("none", "ethernet", "wifi", "mobile", "bluetooth", "vpn"
// or "other"). A development machine without a network service that reports changes (a container, a
// VM) uses it in place of the platform's network monitor, so that losing and finding the network can
// be played without touching the machine's own. The client reads the file named by
// CORVANE_CONNECTIVITY_FILE and follows it while it runs.
class FileConnectivityService final : public ConnectivityService {
    Q_OBJECT

public:
    explicit FileConnectivityService(QString path, QObject *parent = nullptr);

    ConnectivityKind current() const override { return m_kind; }

    // The kind a file's text names; nothing for any other text.
    static std::optional<ConnectivityKind> parse(const QByteArray &text);

private:
    void reread();

    QString m_path;
    QFileSystemWatcher m_watcher;
    ConnectivityKind m_kind = ConnectivityKind::none;
};

} // namespace corvane::host
