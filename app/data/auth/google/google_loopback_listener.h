#pragma once

#include "core/async/timer_source.h"
#include "data/auth/google/google_loopback_request.h"

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>

class QTcpSocket;

namespace corvane::google {

struct ListenerLimits {
    // How long the browser has to bring Google's answer back.
    std::chrono::milliseconds wait{std::chrono::seconds(60)};
    // How long a connection may take from its arrival to the end of its request's head. A browser sends
    // the head at once; a connection that stays silent only takes a place another may need.
    std::chrono::milliseconds head{std::chrono::seconds(5)};
    // How long one connection may then take to send its body (and, once answered, to take its answer).
    std::chrono::milliseconds connection{std::chrono::seconds(10)};
    qsizetype maxHeadBytes = 16 * 1024;
    qsizetype maxBodyBytes = 16 * 1024;
    // A browser opens a few at once. Beyond this many, the connection heard from least recently makes
    // room for the new one: refusing the newest would let idle connections of any local process keep the
    // browser out.
    std::size_t maxConnections = 16;
};

// The one-shot HTTP listener on 127.0.0.1 that receives Google's redirect. The redirect carries its
// tokens in the fragment, which the browser never sends, so "/" answers a page whose script takes the
// fragment out of the page's address and posts it to "/response" as a form; the answer sends the
// browser on to "/done", an address without tokens. The first answer with the right state and an
// identity token with the right nonce ends the wait; anything else that reaches "/response" is refused
// and the wait goes on. The port stays bound for as long as the listener lives, after the end too:
// another local user who took it over would get the redirect of a browser that finishes late.
class LoopbackListener : public QObject {
    Q_OBJECT

public:
    using Limits = ListenerLimits;

    static inline const QString kStateMismatch = kRedirectStateMismatch;
    static inline const QString kNoAccessToken = kRedirectNoAccessToken;
    static inline const QString kNoIdToken = kRedirectNoIdToken;
    static inline const QString kNonceMismatch = kRedirectNonceMismatch;
    static inline const QString kUnreadableIdToken = kRedirectUnreadableIdToken;
    static inline const QString kTimedOut =
        QStringLiteral("The Google sign-in timed out: the browser brought no answer in time.");
    static inline const QString kCancelled =
        QStringLiteral("The Google sign-in was cancelled before the browser answered.");

    explicit LoopbackListener(TimerSource &timers, Limits limits = {}, QObject *parent = nullptr);
    ~LoopbackListener() override;

    // Listens at a port the system chooses and starts the wait; the redirect must carry `expectedState`
    // and an identity token for `expectedNonce`. Raises GoogleSignInError when no port can be opened.
    void start(QString expectedState, QString expectedNonce);
    // "http://127.0.0.1:<port>", without a path.
    QUrl redirectUri() const;
    bool isListening() const { return m_server.isListening(); }

    // Ends the wait with a failure (nothing happens once it has ended).
    void fail(const QString &message);
    // Ends the wait because the user gave up on the browser; false when it had already ended.
    bool cancel();
    // Gives the browser the whole wait again, counted from now; false when the wait has ended.
    bool restartWait();

    bool wasCancelled() const { return m_cancelled; }

    bool isFinished() const { return m_finished; }
    // After finished(): the tokens, or the failure's message.
    const std::optional<RedirectTokens> &tokens() const { return m_tokens; }
    const QString &failure() const { return m_failure; }

Q_SIGNALS:
    void finished();

private:
    struct Connection {
        QByteArray buffer;
        std::unique_ptr<AppTimer> timer;
        // Once the head is read: the request, and where its body starts in the buffer.
        std::optional<LoopbackRequest> request;
        qsizetype bodyStart = 0;
        // When this connection last sent something, in the listener's own count of events.
        quint64 lastHeard = 0;
        bool answered = false;
    };
    struct Reply {
        int status = 200;
        QByteArray reason;
        QByteArray contentType;
        QByteArray body;
        QByteArray location;
        QByteArray referrerPolicy = "no-referrer";
    };

    void accept();
    void dropLeastRecentlyHeard();
    void read(QTcpSocket *socket);
    void expire(QTcpSocket *socket);
    Reply handle(const LoopbackRequest &request);
    Reply handleResponse(const QByteArray &form);
    void answer(QTcpSocket *socket, const Reply &reply);
    void finish();
    void forget(QTcpSocket *socket);

    TimerSource &m_timers;
    Limits m_limits;
    QTcpServer m_server;
    std::unique_ptr<AppTimer> m_waitTimer;
    std::unordered_map<QTcpSocket *, Connection> m_connections;
    QString m_expectedState;
    QString m_expectedNonce;
    quint64 m_heard = 0;
    bool m_finished = false;
    bool m_cancelled = false;
    std::optional<RedirectTokens> m_tokens;
    QString m_failure;
};

} // namespace corvane::google
