#pragma once

#include <QObject>

namespace corvane {

// The kind of network attachment the computer has right now.
enum class ConnectivityKind { none, ethernet, wifi, mobile, bluetooth, vpn, other };

class ConnectivityService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual ConnectivityKind current() const = 0;

Q_SIGNALS:
    void changed(corvane::ConnectivityKind kind);
};

} // namespace corvane
