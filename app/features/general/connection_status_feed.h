#pragma once

#include "features/general/connection_data_view_mapper.h"

#include <QObject>

namespace corvane {

// What the signed-in page last showed about the connection, for views outside the window (the
// menu-bar icon). The page's General bloc writes it (see ScreenBlocs::generalBloc); everyone else only
// reads. The application owns one, which outlives the pages.
class ConnectionStatusFeed final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    ConnectionDataView view() const { return m_view; }
    void setView(const ConnectionDataView &view);
    // While the signed-in page is up; before its first record the connection is still being made.
    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    // The page is gone (signed out): nothing is known any more.
    void clear();

Q_SIGNALS:
    void viewChanged();

private:
    ConnectionDataView m_view;
    bool m_signedIn = false;
};

} // namespace corvane
