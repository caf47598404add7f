#pragma once

#include "core/platform/url_launcher.h"

namespace corvane::host {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override;
    // "corvane-pages" in the user's runtime folder, where the instance socket lives too.
    QString pageFolder() const override;
    QCoro::Task<bool> launchPage(QUrl page) override;
};

} // namespace corvane::host
