#include "ui_kit/network_picture_provider.h"

#include "core/config/url_policy.h"
#include "ui_kit/picture_reading.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

namespace corvane::ui {

namespace {

const QString kCircle = QStringLiteral("circle");
const QString kSquare = QStringLiteral("square");

// One picture on its way. It lives on the engine's picture-loading thread, with a network manager of
// its own there, and it is decoded there too, away from the window.
class NetworkPictureResponse final : public QQuickImageResponse {
public:
    NetworkPictureResponse(QQmlNetworkAccessManagerFactory *managers, const QUrl &address, int side,
                           bool circle)
        : m_side(side), m_circle(circle) {
        // requestImageResponse passes an empty URL for any id it rejected, so this is how those
        // ids end up failing.
        if (!address.isValid()) {
            failLater(QStringLiteral("The picture's address is not one that may be loaded"));
            return;
        }
        // The manager is a child of the response and is deleted with it; without a factory it has
        // no disk cache.
        QNetworkAccessManager *manager = managers ? managers->create(this) : new QNetworkAccessManager(this);
        QNetworkRequest request(address);
        // Redirects are followed only to addresses the picture could have had in the first place.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(5);
        m_reply = manager->get(request);
        // Under UserVerifiedRedirectPolicy the reply waits at each redirect until redirectAllowed
        // is emitted; a refused target aborts it through fail. More than five redirects end in an
        // error.
        connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &to) {
            if (NetworkPictureProvider::isLoadable(to))
                Q_EMIT m_reply->redirectAllowed();
            else
                fail(QStringLiteral("The picture was redirected to an address that may not be loaded"));
        });
        // Reading as data arrives lets an oversized body be aborted early instead of after the
        // whole download.
        connect(m_reply, &QNetworkReply::readyRead, this, &NetworkPictureResponse::receive);
        connect(m_reply, &QNetworkReply::finished, this, &NetworkPictureResponse::arrived);
    }

    QQuickTextureFactory *textureFactory() const override {
        // Null after a failure; the engine then reports errorString.
        return m_picture.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_picture);
    }
    QString errorString() const override { return m_error; }
    void cancel() override { fail(QStringLiteral("The picture is no longer needed")); }

private:
    void receive() {
        if (m_done)
            return;
        // What has arrived, and at most one byte past the limit.
        const qint64 room = NetworkPictureProvider::maxBytes + 1 - m_body.size();
        m_body += m_reply->read(std::min(room, m_reply->bytesAvailable()));
        if (m_body.size() > NetworkPictureProvider::maxBytes)
            fail(QStringLiteral("The picture is larger than %1 bytes").arg(NetworkPictureProvider::maxBytes));
    }

    void arrived() {
        if (m_done)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            // Not the reply's own text: it names the address, which may carry a token.
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A status of 0 means no HTTP response arrived (for example a DNS failure), so the
            // network error code is reported instead.
            fail(status ? QStringLiteral("The picture could not be fetched (HTTP %1)").arg(status)
                        : QStringLiteral("The picture could not be fetched (network error %1)")
                              .arg(int(m_reply->error())));
            return;
        }
        // Takes bytes that arrived after the last readyRead; that can still exceed the limit and
        // fail.
        receive();
        if (m_done)
            return;
        QBuffer body(&m_body);
        body.open(QIODevice::ReadOnly);
        // With side 100, a 4000x1000 picture scales by min(1, max(0.025, 0.1), 400/4000) = 0.1 to
        // 400x100, then its middle is cut to 100x100.
        m_picture =
            cutToSquare(readPictureCovering(body, QSize(m_side, m_side), 4 * m_side), m_side, m_circle);
        body.close();
        // The raw bytes are released as soon as they are decoded.
        m_body = {};
        if (m_picture.isNull()) {
            fail(QStringLiteral("The picture is broken, too large or of an unknown kind"));
            return;
        }
        // Set before finished is emitted so that any later signal from the reply is ignored by
        // receive and arrived.
        m_done = true;
        m_reply->deleteLater();
        Q_EMIT finished();
    }

    // Ends the response once: the engine deletes it when it hears finished.
    void fail(const QString &error) {
        if (m_done)
            return;
        m_done = true;
        m_error = error;
        m_body = {};
        if (m_reply) {
            // Disconnected first so that the finished signal emitted by abort does not re-enter
            // arrived.
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
        }
        Q_EMIT finished();
    }

    // From the constructor: the engine connects to finished only once it has the response.
    void failLater(const QString &error) {
        // Queued on the response's own thread; the context object drops the call if the response
        // is deleted first.
        QTimer::singleShot(0, this, [this, error] { fail(error); });
    }

    const int m_side;
    const bool m_circle;
    // Becomes null if the reply is deleted, so fail never touches a dead reply.
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QImage m_picture;
    QString m_error;
    bool m_done = false;
};

} // namespace

NetworkPictureProvider::NetworkPictureProvider(QQmlNetworkAccessManagerFactory *managers)
    : m_managers(managers) {}

QQuickImageResponse *NetworkPictureProvider::requestImageResponse(const QString &id,
                                                                  const QSize &requestedSize) {
    // Only "circle/..." or "square/..." parse. With no slash, or a slash at index 0, slash > 0
    // fails and the address stays empty.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString shape = id.left(slash);
    QUrl address;
    if (slash > 0 && (shape == kCircle || shape == kSquare)) {
        // Malformed base64 yields no value, leaving the address invalid.
        const auto decoded = QByteArray::fromBase64Encoding(id.mid(slash + 1).toLatin1(),
                                                            QByteArray::Base64UrlEncoding |
                                                                QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            address = QUrl(QString::fromUtf8(*decoded), QUrl::StrictMode);
    }
    if (!isLoadable(address))
        address = QUrl();
    int side = defaultSide;
    if (!requestedSize.isEmpty())
        side = std::min(maxSide, std::max(requestedSize.width(), requestedSize.height()));
    return new NetworkPictureResponse(m_managers, address, side, shape == kCircle);
}

bool NetworkPictureProvider::isLoadable(const QUrl &address) {
    const QString scheme = address.scheme().toLower();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           isSecureOrLoopback(address);
}

QUrl NetworkPictureProvider::source(const QString &address, bool circle) {
    // The address is checked here and checked again when the id is parsed, so hand-written image:
    // URLs are held to the same rule.
    if (address.isEmpty() || !isLoadable(QUrl(address, QUrl::StrictMode)))
        return {};
    // Base64 keeps the address whole: percent-encoding inside an image: URL would not survive parsing.
    const QByteArray encoded =
        address.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QUrl(QStringLiteral("image://%1/%2/%3")
                    .arg(providerId, circle ? kCircle : kSquare, QString::fromLatin1(encoded)));
}

void NetworkPictureProvider::installOn(QQmlEngine &engine) {
    // Any provider already registered under this id is kept. The engine takes ownership of a new
    // one, which keeps the factory it saw at install time.
    if (!engine.imageProvider(providerId))
        engine.addImageProvider(providerId, new NetworkPictureProvider(engine.networkAccessManagerFactory()));
}

} // namespace corvane::ui
