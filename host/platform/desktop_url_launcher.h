#pragma once

#include "core/platform/url_launcher.h"

namespace corvane::host {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override;
};

} // namespace corvane::host
