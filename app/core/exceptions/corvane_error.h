#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace corvane {

// Base of the program's own failures: carries a readable message as QString and UTF-8.
class CorvaneError : public std::exception {
public:
    explicit CorvaneError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace corvane
