#pragma once

#include "core/platform/connectivity_service.h"

#include <QNetworkInformation>

namespace corvane::host {

// The platform's network watch. Without any usable backend the kind stays "none". The backend (a
// plug-in and, on Linux, a D-Bus or GIO set-up) is loaded at the first question, which only the signed-in
// pages ask, so it costs the window's first frame nothing.
class NetworkInformationConnectivityService final : public ConnectivityService {
    Q_OBJECT

public:
    explicit NetworkInformationConnectivityService(QObject *parent = nullptr);

    ConnectivityKind current() const override;

    static ConnectivityKind kindFor(QNetworkInformation::Reachability reachability,
                                    QNetworkInformation::TransportMedium medium);

private:
    void watch();
    void update();

    bool m_watching = false;
    ConnectivityKind m_kind = ConnectivityKind::none;
};

} // namespace corvane::host
