#pragma once

#include "core/platform/app_info_service.h"

#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace corvane {

// One reading of the application's information, for a view that waits on it like on a promise:
// then(onValue, onError). The value is {appName, version, buildNumber}.
class PendingAppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by PackageInfoManager")
    Q_PROPERTY(bool settled READ isSettled NOTIFY settledChanged FINAL)

public:
    using QObject::QObject;

    bool isSettled() const { return m_state != State::Pending; }
    // Called at once when the reading is over already.
    Q_INVOKABLE void then(const QJSValue &onValue, const QJSValue &onError = QJSValue());

    void resolve(const AppInfo &info);
    void reject(const QString &reason);

Q_SIGNALS:
    void settledChanged();

private:
    enum class State { Pending, Value, Error };
    void deliver(QJSValue onValue, QJSValue onError);

    State m_state = State::Pending;
    QVariantMap m_value;
    QString m_reason;
    QList<std::pair<QJSValue, QJSValue>> m_waiting;
};

// Reads the application's information from the platform, anew on every call.
class PackageInfoManager final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application at start")

public:
    explicit PackageInfoManager(std::shared_ptr<AppInfoService> service, QObject *parent = nullptr);

    // The view that keeps the result owns it.
    Q_INVOKABLE corvane::PendingAppInfo *getAppInfo();

private:
    std::shared_ptr<AppInfoService> m_service;
};

} // namespace corvane
