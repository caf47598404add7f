#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace corvane {

class ConnectionDataView;
class ConnectionStatusFeed;

// The connection in a word, by the General tab's own rule.
enum class ConnectionState { signedOut, connecting, connected, offline };

// What the signed-in page last showed about the connection, in plain values, for what is outside the
// window (the status area's icon, the diagnostics, the desktop's notifications).
struct ConnectionSummary {
    ConnectionState state = ConnectionState::signedOut;
    // Text ids: the status line, and why it is not fully up (empty when all is well). Without a record
    // yet, the status is "connecting to the server".
    QString statusKey{};
    QString whyOfflineKey{};
    // The ring's colour in the theme in use.
    QColor color{};
    // Empty when unknown.
    QString ip{};
    QString location{};

    bool operator==(const ConnectionSummary &) const = default;

    static ConnectionSummary of(const ConnectionDataView &view, bool signedIn);
};

// Follows the page's status feed and says when the summary changed.
class ConnectionSummaryFeed final : public QObject {
    Q_OBJECT

public:
    explicit ConnectionSummaryFeed(const ConnectionStatusFeed &feed, QObject *parent = nullptr);

    const ConnectionSummary &summary() const { return m_summary; }

Q_SIGNALS:
    void changed();

private:
    void follow();

    const ConnectionStatusFeed &m_feed;
    ConnectionSummary m_summary;
};

} // namespace corvane
