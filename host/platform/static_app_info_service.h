#pragma once

#include "core/platform/app_info_service.h"

namespace corvane::host {

// Name, version and build number as the build stamped them into the application.
class StaticAppInfoService final : public AppInfoService {
public:
    explicit StaticAppInfoService(AppInfo info) : m_info(std::move(info)) {}
    QCoro::Task<AppInfo> appInfo() override { co_return m_info; }

private:
    AppInfo m_info;
};

} // namespace corvane::host
