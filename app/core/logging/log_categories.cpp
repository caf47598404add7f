/*
 * Defines one Qt logging category per area of the client; each can be switched on or off by its
 * "corvane.*" name through Qt's logging rules.
 */
#include "log_categories.h"

namespace corvane {

// For example, QT_LOGGING_RULES="corvane.http.debug=true" shows the HTTP debug lines.
Q_LOGGING_CATEGORY(lcStartup, "corvane.startup")
Q_LOGGING_CATEGORY(lcConfig, "corvane.config")
Q_LOGGING_CATEGORY(lcDi, "corvane.di")
Q_LOGGING_CATEGORY(lcNavigation, "corvane.navigation")
Q_LOGGING_CATEGORY(lcLocalization, "corvane.localization")
Q_LOGGING_CATEGORY(lcUpdater, "corvane.updater")
Q_LOGGING_CATEGORY(lcPlatform, "corvane.platform")
Q_LOGGING_CATEGORY(lcBloc, "corvane.bloc")
Q_LOGGING_CATEGORY(lcHttp, "corvane.http")
Q_LOGGING_CATEGORY(lcStream, "corvane.stream")
Q_LOGGING_CATEGORY(lcAuth, "corvane.auth")
Q_LOGGING_CATEGORY(lcPopups, "corvane.popups")
Q_LOGGING_CATEGORY(lcDevices, "corvane.devices")

} // namespace corvane
