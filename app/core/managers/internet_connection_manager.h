#pragma once

#include "core/async/stream.h"
#include "core/platform/connectivity_service.h"

#include <QObject>
#include <memory>

namespace corvane {

// Whether the computer is attached to any network, and how. Starts at "none" and follows the platform
// from the platform's first answer on; built anew for each signed-in session.
class InternetConnectionManager : public QObject {
    Q_OBJECT

public:
    // Without a service the kind stays "none" (a warning says why).
    explicit InternetConnectionManager(std::shared_ptr<ConnectivityService> service,
                                       QObject *parent = nullptr);

    // The latest kind to each new listener, then every change.
    Stream<ConnectivityKind> onConnectivityChanged() const { return m_kind.stream(); }
    bool hasInternet() const { return *m_kind.value() != ConnectivityKind::none; }

private:
    void takeFirstAnswer();

    std::shared_ptr<ConnectivityService> m_service;
    LatestValueController<ConnectivityKind> m_kind{ConnectivityKind::none};
};

} // namespace corvane
