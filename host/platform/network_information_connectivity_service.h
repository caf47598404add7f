#pragma once

#include "core/platform/connectivity_service.h"

#include <QNetworkInformation>

namespace corvane::host {

// The platform's network watch. Without any usable backend the kind stays "none".
class NetworkInformationConnectivityService final : public ConnectivityService {
    Q_OBJECT

public:
    explicit NetworkInformationConnectivityService(QObject *parent = nullptr);

    ConnectivityKind current() const override { return m_kind; }

    static ConnectivityKind kindFor(QNetworkInformation::Reachability reachability,
                                    QNetworkInformation::TransportMedium medium);

private:
    void update();

    ConnectivityKind m_kind = ConnectivityKind::none;
};

} // namespace corvane::host
