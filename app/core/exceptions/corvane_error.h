#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace corvane {

// Base of the program's own failures: carries a readable text as QString and UTF-8. (An AppException's
// message() is something else: the optional text for the user.)
class CorvaneError : public std::exception {
public:
    explicit CorvaneError(QString text) : m_message(std::move(text)), m_utf8(m_message.toUtf8()) {}

    const QString &text() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace corvane
