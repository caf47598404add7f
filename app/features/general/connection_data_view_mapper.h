#pragma once

#include "app_theme/app_colors_theme.h"
#include "domain/connection/device_connection_data.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace corvane {

// What the General tab shows for one record; every rule is a pure function of the record.
class ConnectionDataViewMapper {
public:
    // The status line: no network, then no server, then still trying, else connected.
    static QString statusLocalKey(const DeviceConnectionData &data);
    // The state in a word (offline, connecting, connected), for those who cannot tell the ring's colour
    // or the status-area icon's shape.
    static QString stateLocalKey(const DeviceConnectionData &data);
    // The line under the status that names the layer at fault; empty when all is well.
    static QString whyOfflineLocalKey(const DeviceConnectionData &data);
    // The text inside the ring (the keys are spelled "interned").
    static QString internetConnectionLocalKey(const DeviceConnectionData &data);
    // Red while anything is missing, the palette's pending grey while connected without the device
    // status, green once it is reported.
    static QColor color(const DeviceConnectionData &data, const theme::AppColorsTheme &colors);

    // A small loader follows the status line while the client is still trying to reach the server.
    static bool showsStatusLoader(const DeviceConnectionData &data) {
        return data.isTryingToConnectToServer();
    }
    // The ring holds a loader instead of its text while the device status is awaited.
    static bool showsRingLoader(const DeviceConnectionData &data) { return data.isLoadingData(); }
    // The card waits until the client has settled: not while connecting, not while loading.
    static bool showsCard(const DeviceConnectionData &data) {
        return !data.isTryingToConnectToServer() && !data.isLoadingData();
    }

    // "City, Country", or the one name present; nothing when there is no address or no name.
    static std::optional<QString> locationText(const std::optional<ConnectionData> &data);
    // The code to pick a flag by, as the backend sent it; shown even when no place name is known.
    static std::optional<QString> flagCode(const std::optional<ConnectionData> &data);
};

// One record as the tab's views bind to it. Absent texts are null, so the views show "undefined".
class ConnectionDataView {
    Q_GADGET
    QML_VALUE_TYPE(connectionDataView)
    Q_PROPERTY(bool valid READ isValid FINAL)
    Q_PROPERTY(QString statusKey READ statusKey FINAL)
    Q_PROPERTY(QString stateKey READ stateKey FINAL)
    Q_PROPERTY(bool statusLoader READ statusLoader FINAL)
    Q_PROPERTY(QString whyOfflineKey READ whyOfflineKey FINAL)
    Q_PROPERTY(QColor ringColor READ ringColor FINAL)
    Q_PROPERTY(bool ringLoader READ ringLoader FINAL)
    Q_PROPERTY(QString ringKey READ ringKey FINAL)
    Q_PROPERTY(bool cardShown READ cardShown FINAL)
    Q_PROPERTY(QVariant ip READ ip FINAL)
    Q_PROPERTY(QVariant location READ location FINAL)
    Q_PROPERTY(QString flagCode READ flagCode FINAL)

public:
    ConnectionDataView() = default;
    explicit ConnectionDataView(DeviceConnectionData data) : m_data(std::move(data)) {}

    const std::optional<DeviceConnectionData> &data() const { return m_data; }
    bool isValid() const { return m_data.has_value(); }
    QString statusKey() const;
    QString stateKey() const;
    bool statusLoader() const;
    QString whyOfflineKey() const;
    // In the theme in use.
    QColor ringColor() const;
    // In the given palette (the dark theme's grey differs).
    Q_INVOKABLE QColor ringColorIn(const corvane::theme::AppColorsTheme *colors) const;
    bool ringLoader() const;
    QString ringKey() const;
    bool cardShown() const;
    QVariant ip() const;
    QVariant location() const;
    QString flagCode() const;

    bool operator==(const ConnectionDataView &other) const { return m_data == other.m_data; }

private:
    std::optional<DeviceConnectionData> m_data;
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::ConnectionDataView)
