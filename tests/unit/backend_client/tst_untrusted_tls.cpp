// A server whose certificate nobody vouches for: the backend's endpoint calls, its streaming connection
// and the identity server's token calls must all refuse it, say why, and hand it nothing.
#include "await.h"
#include "backend_client/corvane_be_client/client.h"
#include "core/exceptions/app_exception.h"
#include "data/keycloak/keycloak_api_provider.h"
#include "fake_timer_source.h"
#include "test_message_log.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using corvane::testing::FakeTimerSource;

namespace {

// HTTPS on 127.0.0.1 with a self-signed certificate for that address; keeps whatever a client sent
// once the handshake was through.
class SelfSignedServer : public QTcpServer {
public:
    // Makes a throwaway certificate and key with the openssl tool in dir, loads both, then listens
    // on loopback. It stops at the first step that fails, returns false and writes the reason to
    // *error, so error must not be null.
    bool start(const QString &dir, QString *error) {
        const QString certPath = dir + QStringLiteral("/cert.pem");
        const QString keyPath = dir + QStringLiteral("/key.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // -nodes leaves the key without a passphrase so QSslKey can read it. The subjectAltName
        // matches the address clients dial, so a refusal cannot come from a host-name mismatch,
        // only from the certificate having no trusted issuer.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                       keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Waits up to 60 seconds. Channels are merged above, so on a timeout or non-zero exit the
        // tool's whole output becomes the error text.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            *error = QString::fromUtf8(openssl.readAll());
            return false;
        }
        QFile cert(certPath);
        QFile key(keyPath);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("openssl wrote no certificate");
            return false;
        }
        m_certificate = QSslCertificate(&cert, QSsl::Pem);
        m_key = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
        // A null certificate or key means the PEM could not be parsed, even though the files
        // opened.
        if (m_certificate.isNull() || m_key.isNull()) {
            *error = QStringLiteral("the certificate or key cannot be read");
            return false;
        }
        // Port 0 lets the system choose a free port; url() reads it back through serverPort(), so
        // url() is only meaningful after start() succeeded.
        if (!listen(QHostAddress::LocalHost, 0)) {
            *error = errorString();
            return false;
        }
        return true;
    }

    QString url(const QString &scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(serverPort());
    }
    int handshakesStarted() const { return m_started; }
    int handshakesCompleted() const { return m_completed; }
    const QByteArray &received() const { return m_received; }

protected:
    // Each accepted connection gets a server-side TLS socket that the server parents. Only sockets
    // that adopt the descriptor count as started; completed counts only those whose handshake
    // finished.
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++m_completed; });
        // In server-encryption mode readyRead hands over decrypted data only, so m_received stays
        // empty unless some client got past the handshake.
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { m_received += socket->readAll(); });
        // Sockets that never disconnect are still deleted with the server, their parent.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        ++m_started;
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_started = 0;
    int m_completed = 0;
    QByteArray m_received;
};

// Supplies a distinctive session key; the checks on received() show it never reaches the untrusted
// server.
class FixedKey final : public backend::AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override {
        co_return QStringLiteral("session-key-not-for-strangers");
    }
};

// Case-insensitive substring search over log lines; an empty list gives false.
bool anyContains(const QStringList &lines, const QString &needle) {
    for (const QString &line : lines) {
        if (line.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

class TestUntrustedTls : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Re-created in init() for every test, so the handshake counters and received bytes start at
    // zero each time.
    std::unique_ptr<SelfSignedServer> m_server;

    // The server saw a client start the handshake, and nothing of the request got through.
    void verifyRefusedBeforeAnyByte() {
        // At least one rather than exactly one: a client may open more than one connection before
        // giving up.
        QVERIFY(m_server->handshakesStarted() >= 1);
        QCOMPARE(m_server->handshakesCompleted(), 0);
        QCOMPARE(m_server->received(), QByteArray());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QSslSocket::supportsSsl());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(),
                 "openssl makes the test certificate");
        QVERIFY(m_dir.isValid());
        // Turns on every corvane.* logging category so TestMessageLog can capture the "TLS: " and
        // "Streaming connection ended: " lines the streaming test waits for.
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.*=true"));
    }

    void init() {
        m_server = std::make_unique<SelfSignedServer>();
        QString error;
        QVERIFY2(m_server->start(m_dir.path(), &error), qPrintable(error));
    }
    // Resetting closes the listener and deletes its sockets before the next test builds a new
    // server.
    void cleanup() { m_server.reset(); }

    void endpointCallIsRefused() {
        FakeTimerSource timers;
        // No answer is read: the connection is refused before one comes.
        backend::EndpointClient client(m_server->url(QStringLiteral("https")), std::make_shared<FixedKey>(),
                                       timers, {});
        QString failure;
        // Any std::exception is caught so its text can be checked; if no exception is thrown,
        // failure stays empty and the check below fails.
        try {
            corvane::testing::await(
                client.callEndpoint<void>(QStringLiteral("employee"), QStringLiteral("me"), Json::object()),
                20000);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        QVERIFY2(failure.contains(QStringLiteral("HandshakeException")), qPrintable(failure));
        verifyRefusedBeforeAnyByte();
    }

    void streamingConnectionIsRefused() {
        corvane::testing::TestMessageLog log;
        FakeTimerSource timers;
        backend::Client client(m_server->url(QStringLiteral("https")), std::make_shared<FixedKey>(), timers);
        // Opening returns before the connection is settled, so the end is waited for through the
        // log, polled for up to 20 seconds.
        corvane::testing::await(client.openStreamingConnection());
        QTRY_VERIFY_WITH_TIMEOUT(anyContains(log.messages(), QStringLiteral("Streaming connection ended: ")),
                                 20000);
        // A refused handshake leaves the streaming status at disconnected.
        QCOMPARE(client.streamingConnectionStatus(), backend::StreamingStatus::disconnected);
        const QStringList lines = log.messages();
        QVERIFY2(anyContains(lines, QStringLiteral("TLS: ")), qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(anyContains(lines, QStringLiteral("Streaming connection ended: ")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        verifyRefusedBeforeAnyByte();
    }

    void identityServerCallIsRefused() {
        AppConfig config;
        config.identityServerUrl = QUrl(m_server->url(QStringLiteral("https")));
        config.identityRealm = QStringLiteral("brasko-group");
        config.identityClientId = QStringLiteral("brasko-group-mobile");
        config.identityClientSecret = SecretString(QStringLiteral("client-secret-not-for-strangers"));
        KeycloakApiProvider provider(config);
        QString failure;
        // The token refresh reports failure as an AppException whose optional message must name
        // the handshake error.
        try {
            corvane::testing::await(
                provider.refreshSession(QStringLiteral("refresh-token-not-for-strangers")), 20000);
        } catch (const AppException &error) {
            failure = error.message().value_or(QString());
        }
        QVERIFY2(failure.contains(QStringLiteral("HandshakeException")), qPrintable(failure));
        // No session may be set up from a refusal.
        QVERIFY(!provider.session());
        verifyRefusedBeforeAnyByte();
    }
};

QTEST_GUILESS_MAIN(TestUntrustedTls)
#include "tst_untrusted_tls.moc"
