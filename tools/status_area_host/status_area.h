#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace corvane::tools {

// Where one registered item's object lives. `owner` is the unique name its signals come from.
struct StatusItem {
    QString service;
    QString path;
    QString owner;

    QString id() const { return service + path; }
};

// What an item passes to RegisterStatusNotifierItem: a bus name (the object then sits at the usual
// path), an object path on the caller's own connection, or both joined as "name/path". Nothing for an
// argument that is none of these.
std::optional<StatusItem> resolveItem(const QString &argument, const QString &sender);

// One line that tells what an item shows: its status, its largest picture (size and a short digest of
// its pixels, so that a change of picture can be told from a repeat), title and tooltip.
QString describeItem(const QVariantMap &properties);

// The watcher every status-area item registers with, and the host that shows them: it reads each item's
// properties when it registers and whenever it says something changed, and prints one line per event.
class StatusArea final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems SCRIPTABLE true)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered SCRIPTABLE true)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion SCRIPTABLE true)

public:
    using Print = std::function<void(const QString &)>;

    StatusArea(QDBusConnection bus, Print print, QObject *parent = nullptr);

    // Exports the object and then takes the watcher's name; false with the reason when either fails.
    bool start(QString *error);

    QStringList registeredItems() const;
    // This process is the host, so one is always there.
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    // The protocol's methods and signals; only these (marked scriptable) are exported.
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &id);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString &id);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private Q_SLOTS:
    void itemSignalled(const QDBusMessage &message);

private:
    void read(const StatusItem &item, const QString &event);
    void ownerChanged(const QString &service);
    void drop(qsizetype index);

    QDBusConnection m_bus;
    Print m_print;
    QDBusServiceWatcher *m_owners = nullptr;
    QList<StatusItem> m_items;
};

} // namespace corvane::tools
