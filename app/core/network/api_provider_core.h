#pragma once

#include "core/network/error_handler.h"
#include "core/utils/json_value.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <utility>

namespace corvane {

// Text pairs in the order they were given (headers, form fields).
using TextPairs = QList<std::pair<QString, QString>>;

// One REST request: headers, body fields and the path relative to the base URL.
class ApiQueryCore {
public:
    ApiQueryCore(QString path, TextPairs headers = {}, TextPairs body = {})
        : m_path(std::move(path)), m_headers(std::move(headers)), m_body(std::move(body)) {}
    virtual ~ApiQueryCore() = default;

    const QString &path() const { return m_path; }
    const TextPairs &headers() const { return m_headers; }
    const TextPairs &body() const { return m_body; }

private:
    QString m_path;
    TextPairs m_headers;
    TextPairs m_body;
};

// A small REST request core on one HTTP client. Every failure ends as an AppException.
class ApiProviderCore : public QObject {
    Q_OBJECT

public:
    explicit ApiProviderCore(QUrl baseUrl, QObject *parent = nullptr);

    const QUrl &baseUrl() const { return m_baseUrl; }
    // A request fails once the server has sent nothing for this long (connecting included).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // POSTs the query and returns `mapper` of the answer: the JSON object itself, or an object whose
    // "results" holds any other answer.
    template <typename T>
    QCoro::Task<T> post(ApiQueryCore query, std::function<T(const Json &)> mapper) {
        return safeRequest<T>(send(std::move(query)), std::move(mapper));
    }

    // The URL of a request: the base URL text followed by the path, with "//" after the scheme part
    // folded to "/" and dot segments resolved.
    static QUrl joinUrl(const QString &baseUrl, const QString &path);
    // The body bytes and content type for the request's headers.
    static std::pair<QByteArray, QByteArray> encodeBody(const ApiQueryCore &query);

protected:
    // Awaits the request, maps its answer, or routes the failure to ErrorHandler.handleException.
    template <typename T>
    static QCoro::Task<T> safeRequest(QCoro::Task<Json> request, std::function<T(const Json &)> mapper) {
        std::exception_ptr failure;
        try {
            Json data = co_await std::move(request);
            if (data.is_object())
                co_return mapper(data);
            Json wrapped = Json::object();
            wrapped["results"] = std::move(data);
            co_return mapper(wrapped);
        } catch (...) {
            failure = std::current_exception();
        }
        ErrorHandler::handleException(failure, QStringLiteral("ApiProviderCore.post"));
    }

private:
    // Sends the request; resolves to the decoded answer (JSON values for a JSON answer, else text).
    QCoro::Task<Json> send(ApiQueryCore query);

    QUrl m_baseUrl;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_timeout{std::chrono::seconds(30)};
};

} // namespace corvane
