#pragma once

#include <QDebug>
#include <QString>

namespace corvane {

// A secret setting. It has no implicit way out: reading it takes an explicit reveal(), and debug
// output shows a placeholder, so it cannot end up in a log by accident.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(QString value) : m_value(std::move(value)) {}

    const QString &reveal() const { return m_value; }
    bool isEmpty() const { return m_value.isEmpty(); }
    bool operator==(const SecretString &) const = default;

private:
    QString m_value;
};

inline QDebug operator<<(QDebug debug, const SecretString &) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "<secret>";
    return debug;
}

} // namespace corvane
