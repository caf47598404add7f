/*
 * Turns one device connection record into the General tab's localisation keys, ring colour, loader
 * flags and address texts, and exposes them to QML through ConnectionDataView. The mapper's
 * functions are static and read only the record and, for the colour, a palette. The view holds an
 * optional record and forwards each property to the matching mapper function. When it holds none,
 * it answers with an empty string, false, an invalid colour or a null variant. The connection
 * checks run in a fixed order, so a record that is both without network and disconnected reports
 * the missing network.
 */
#include "connection_data_view_mapper.h"

#include "app_theme/app_theme.h"

#include <QStringList>

namespace corvane {

namespace {
const QColor kRed = QColor::fromRgba(0xFFC63031);
const QColor kGreen = QColor::fromRgba(0xFF26BF6A);
} // namespace

// The first matching check wins: a record with no internet that is also marked disconnected gives
// internetConnectionNone, never noServerConnection.
QString ConnectionDataViewMapper::statusLocalKey(const DeviceConnectionData &data) {
    if (data.hasNoInternetConnection())
        return QStringLiteral("generalScreen.internetConnectionNone");
    if (data.serverConnectionStatus() == ServerConnectionStatus::disconnected)
        return QStringLiteral("generalScreen.noServerConnection");
    if (data.isTryingToConnectToServer())
        return QStringLiteral("generalScreen.connectingToTheServer");
    return QStringLiteral("generalScreen.connectedToTheServer");
}

// Folds the two offline causes into one key, so this gives three outcomes where statusLocalKey
// gives four.
QString ConnectionDataViewMapper::stateLocalKey(const DeviceConnectionData &data) {
    if (data.hasNoInternetConnection() ||
        data.serverConnectionStatus() == ServerConnectionStatus::disconnected)
        return QStringLiteral("generalScreen.state.offline");
    if (data.isTryingToConnectToServer())
        return QStringLiteral("generalScreen.state.connecting");
    return QStringLiteral("generalScreen.state.connected");
}

QString ConnectionDataViewMapper::whyOfflineLocalKey(const DeviceConnectionData &data) {
    const auto key = [](const char *reason) -> QString {
        return QStringLiteral("generalScreen.whyOffline.") + QLatin1String(reason);
    };
    // Every reason but none maps to a key under generalScreen.whyOffline. named like the
    // enumerator, e.g. serverTimedOut gives generalScreen.whyOffline.serverTimedOut.
    switch (data.offlineReason()) {
    case OfflineReason::none:
        return {};
    case OfflineReason::noNetwork:
        return key("noNetwork");
    case OfflineReason::serverRefused:
        return key("serverRefused");
    case OfflineReason::serverTimedOut:
        return key("serverTimedOut");
    case OfflineReason::serverNotFound:
        return key("serverNotFound");
    case OfflineReason::serverUnreachable:
        return key("serverUnreachable");
    case OfflineReason::serverClosed:
        return key("serverClosed");
    case OfflineReason::unreadableMessage:
        return key("unreadableMessage");
    case OfflineReason::sessionRefused:
        return key("sessionRefused");
    case OfflineReason::authenticationRefused:
        return key("authenticationRefused");
    case OfflineReason::noPingAnswer:
        return key("noPingAnswer");
    case OfflineReason::proxyAuthenticationRequired:
        return key("proxyAuthenticationRequired");
    case OfflineReason::proxyFailed:
        return key("proxyFailed");
    case OfflineReason::serverError:
        return key("serverError");
    case OfflineReason::waitingForDeviceStatus:
        return key("waitingForDeviceStatus");
    case OfflineReason::renewingSession:
        return key("renewingSession");
    case OfflineReason::identityServerRefusesClient:
        return key("identityServerRefusesClient");
    case OfflineReason::identityServerFails:
        return key("identityServerFails");
    case OfflineReason::backendRenewalFails:
        return key("backendRenewalFails");
    }
    // Reached only for a value outside the listed enumerators; it answers like none, with an empty
    // key.
    return {};
}

QString ConnectionDataViewMapper::internetConnectionLocalKey(const DeviceConnectionData &data) {
    return data.hasNoInternetConnection() ? QStringLiteral("generalScreen.internedNotConnected")
                                          : QStringLiteral("generalScreen.internedConnected");
}

QColor ConnectionDataViewMapper::color(const DeviceConnectionData &data,
                                       const theme::AppColorsTheme &colors) {
    // Checked before the loading and exception flags, so a disconnected record that is also
    // loading stays red rather than pending.
    if (data.hasNoInternetConnection() ||
        data.serverConnectionStatus() == ServerConnectionStatus::disconnected)
        return kRed;
    if (data.isTryingToConnectToServer())
        return kRed;
    // The backend's error instead of a status reports nothing: not the success colour.
    if (data.isLoadingData() || data.isServerException())
        return colors.pending();
    return kGreen;
}

// Joins whichever of city and country are present, in that order, with a comma and a space: both
// give "City, Country", only the country gives "Country".
std::optional<QString> ConnectionDataViewMapper::locationText(const std::optional<ConnectionData> &data) {
    if (!data || data->location().isUndefined())
        return std::nullopt;
    QStringList names;
    for (const auto &name : {data->location().city(), data->location().country()}) {
        if (name)
            names.append(*name);
    }
    return names.join(QStringLiteral(", "));
}

// Unlike locationText, this does not test isUndefined, so the country code is passed on whatever
// the place names hold.
std::optional<QString> ConnectionDataViewMapper::flagCode(const std::optional<ConnectionData> &data) {
    if (!data)
        return std::nullopt;
    return data->location().countryCode();
}

// Each getter below answers an empty value when the view holds no record, so QML can bind to a
// default-constructed view.
QString ConnectionDataView::statusKey() const {
    return m_data ? ConnectionDataViewMapper::statusLocalKey(*m_data) : QString();
}

QString ConnectionDataView::stateKey() const {
    return m_data ? ConnectionDataViewMapper::stateLocalKey(*m_data) : QString();
}

QString ConnectionDataView::whyOfflineKey() const {
    return m_data ? ConnectionDataViewMapper::whyOfflineLocalKey(*m_data) : QString();
}

bool ConnectionDataView::statusLoader() const {
    return m_data && ConnectionDataViewMapper::showsStatusLoader(*m_data);
}

QColor ConnectionDataView::ringColor() const {
    return ringColorIn(theme::AppTheme::sharedThemeInUse()->colors());
}

// A null palette or a missing record gives an invalid QColor instead of a mapped one.
QColor ConnectionDataView::ringColorIn(const theme::AppColorsTheme *colors) const {
    if (!m_data || !colors)
        return {};
    return ConnectionDataViewMapper::color(*m_data, *colors);
}

bool ConnectionDataView::ringLoader() const {
    return m_data && ConnectionDataViewMapper::showsRingLoader(*m_data);
}

QString ConnectionDataView::ringKey() const {
    return m_data ? ConnectionDataViewMapper::internetConnectionLocalKey(*m_data) : QString();
}

bool ConnectionDataView::cardShown() const {
    return m_data && ConnectionDataViewMapper::showsCard(*m_data);
}

QVariant ConnectionDataView::ip() const {
    // A record without connection data gives a null variant rather than an empty string.
    if (!m_data || !m_data->connectionData())
        return {};
    return m_data->connectionData()->ip();
}

QVariant ConnectionDataView::location() const {
    if (!m_data)
        return {};
    const auto text = ConnectionDataViewMapper::locationText(m_data->connectionData());
    // A missing location text stays a null variant, not an empty string.
    return text ? QVariant(*text) : QVariant();
}

QString ConnectionDataView::flagCode() const {
    if (!m_data)
        return {};
    return ConnectionDataViewMapper::flagCode(m_data->connectionData()).value_or(QString());
}

} // namespace corvane
