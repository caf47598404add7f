#pragma once

#include "core/platform/url_launcher.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <functional>
#include <optional>

// Where a sign-in page sends the browser, as its refresh says (markup decoded as a browser decodes it);
// empty when the page has no such refresh.
inline QUrl refreshTarget(const QByteArray &page) {
    QXmlStreamReader reader(page);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("meta") &&
            reader.attributes().value(QLatin1String("http-equiv")) == QLatin1String("refresh")) {
            const QString content = reader.attributes().value(QLatin1String("content")).toString();
            const QString prefix = QStringLiteral("0; url=");
            return content.startsWith(prefix) ? QUrl(content.mid(prefix.size()), QUrl::StrictMode) : QUrl();
        }
    }
    return {};
}

// An identity token with these claims; its signature is not a real one, which the client never checks.
inline QString identityToken(const QJsonObject &claims) {
    const auto part = [](const QByteArray &json) {
        return QString::fromLatin1(
            json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"RS256","typ":"JWT"})") + QLatin1Char('.') +
           part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + QStringLiteral(".c2lnbmF0dXJl");
}

// The system browser as the sign-in sees it: it is given a sign-in page of the launcher's folder, reads
// it for the address it sends on to and, unless told to stay idle, plays Google's redirect: it loads the
// loopback address (the fragment stays in the browser) and then posts the fragment's fields to
// "/response" as a form, as the page's script does, following the answer's redirect to the success page.
class FakeBrowser final : public corvane::UrlLauncher {
public:
    enum class Mode { Redirect, Idle, Refuse };

    struct Page {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
    };

    Mode mode = Mode::Redirect;
    QString accessToken = QStringLiteral("ya29.test-access-token");
    // The identity token of the last redirect played: made for the request's nonce.
    QString idToken;
    QString expiresIn = QStringLiteral("3599");
    // Changes the fragment before the browser follows it.
    std::function<void(QUrlQuery &)> editFragment;

    // Every address or page the client handed over, as a command line would carry it.
    QStringList arguments;
    // The authorization address of each page handed over, whether the browser went there or not.
    QList<QUrl> opened;
    QList<Page> pages;

    // A redirect still under way ends here: its replies go with the browser, and a walk left waiting for
    // a reply that never finishes would stay suspended for ever.
    ~FakeBrowser() override {
        m_closing = true;
        for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
            reply->abort();
    }

    QString pageFolder() const override { return m_home.filePath(QStringLiteral("corvane-pages")); }

    QCoro::Task<bool> launchPage(QUrl page) override {
        arguments.append(page.toString(QUrl::FullyEncoded));
        QFile file(page.toLocalFile());
        if (!page.isLocalFile() || !file.open(QIODevice::ReadOnly))
            co_return false;
        const QUrl target = refreshTarget(file.readAll());
        if (!target.isValid())
            co_return false;
        opened.append(target);
        if (mode == Mode::Refuse)
            co_return false;
        if (mode == Mode::Redirect)
            follow(target); // the browser goes on by itself
        co_return true;
    }

    // An address given straight on the command line: the sign-in never does this.
    QCoro::Task<bool> launch(QUrl url) override {
        arguments.append(url.toString(QUrl::FullyEncoded));
        opened.append(url);
        if (mode == Mode::Refuse)
            co_return false;
        if (mode == Mode::Redirect)
            follow(url);
        co_return true;
    }

    // Plays the redirect of an opened authorization address.
    QCoro::Task<> follow(QUrl authorizationUrl) {
        const QUrlQuery request(authorizationUrl);
        const QUrl redirect(request.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        idToken = identityToken(
            {{QStringLiteral("sub"), QStringLiteral("1")},
             {QStringLiteral("nonce"), request.queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded)}});
        QUrlQuery fragment;
        fragment.addQueryItem(QStringLiteral("access_token"), accessToken);
        fragment.addQueryItem(QStringLiteral("token_type"), QStringLiteral("Bearer"));
        fragment.addQueryItem(QStringLiteral("expires_in"), expiresIn);
        fragment.addQueryItem(QStringLiteral("id_token"), idToken);
        fragment.addQueryItem(QStringLiteral("state"),
                              request.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        if (editFragment)
            editFragment(fragment);

        pages.append(co_await load(redirect));
        if (m_closing)
            co_return;
        QUrl response = redirect;
        response.setPath(QStringLiteral("/response"));
        pages.append(co_await load(response, fragment.query(QUrl::FullyEncoded).toLatin1()));
    }

private:
    // A GET, or with a form a POST from the listener's own page.
    QCoro::Task<Page> load(QUrl url, std::optional<QByteArray> form = std::nullopt) {
        QNetworkRequest request(url);
        QNetworkReply *reply = nullptr;
        if (form) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
            request.setRawHeader("Origin", url.adjusted(QUrl::RemovePath).toString().toLatin1());
            request.setRawHeader("Sec-Fetch-Site", "same-origin");
            reply = m_network.post(request, *form);
        } else {
            reply = m_network.get(request);
        }
        co_await reply;
        reply->deleteLater();
        co_return Page{.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                       .contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                       .body = reply->readAll()};
    }

    QTemporaryDir m_home;
    QNetworkAccessManager m_network;
    bool m_closing = false;
};
