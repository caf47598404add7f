#pragma once

#include "features/general/connection_data_view_mapper.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace corvane {

// What the signed-in page last showed about the connection, for views outside the window (the
// menu-bar icon). The page writes it; everyone else only reads. One per process, so the host can
// follow it without reaching into the page.
class ConnectionStatusFeed final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(corvane::ConnectionDataView view READ view WRITE setView NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY viewChanged FINAL)

public:
    static ConnectionStatusFeed &instance();
    static ConnectionStatusFeed *create(QQmlEngine *, QJSEngine *);

    ConnectionDataView view() const { return m_view; }
    void setView(const ConnectionDataView &view);
    // While the signed-in page is up; before its first record the connection is still being made.
    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    // The page is gone (signed out): nothing is known any more.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void viewChanged();

private:
    ConnectionStatusFeed() = default;

    ConnectionDataView m_view;
    bool m_signedIn = false;
};

} // namespace corvane
