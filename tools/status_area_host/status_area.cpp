/*
 * Acts as both the watcher and the host of the status-notifier protocol on a D-Bus connection.
 * start exports the object and then claims the watcher's name. RegisterStatusNotifierItem checks
 * the argument, turns it into a StatusItem and records the owner's unique name. It then skips
 * repeats, appends the item to m_items, watches the name's owner, subscribes to the item's four
 * change signals and reads it. Each read is an asynchronous Properties.GetAll whose reply becomes
 * one printed line. When a watched name changes owner, ownerChanged drops every item under that
 * name, which undoes the subscriptions and prints "unregistered".
 */
#include "status_area.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <algorithm>

namespace corvane::tools {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// The object path assumed when an item registers with a bus name alone.
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
// The item signals after which a host reads the item again.
const QStringList kItemSignals = {QStringLiteral("NewIcon"), QStringLiteral("NewToolTip"),
                                  QStringLiteral("NewStatus"), QStringLiteral("NewTitle")};

// isLetterOrNumber also accepts non-ASCII letters, so the < 128 test is what limits names to ASCII
// letters, digits and underscore.
bool isPlainAscii(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

// "/" alone is valid; otherwise the path starts with '/', has no trailing '/', and no empty
// element, so "/a//b" fails.
bool isObjectPath(const QString &text) {
    if (text == QLatin1String("/"))
        return true;
    if (!text.startsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('/')))
        return false;
    for (const QString &element : text.mid(1).split(QLatin1Char('/'))) {
        if (element.isEmpty() || !std::all_of(element.begin(), element.end(), isPlainAscii))
            return false;
    }
    return true;
}

// A bus name as the bus itself accepts it: unique (":1.42") or well-known, dot-separated elements.
bool isBusName(const QString &text) {
    // Bus names are limited to 255 characters.
    if (text.isEmpty() || text.size() > 255)
        return false;
    const bool unique = text.startsWith(QLatin1Char(':'));
    // ":1.42" splits into "1" and "42"; only unique names may have an element that starts with a
    // digit, and '-' is allowed in any element.
    const QStringList elements = (unique ? text.mid(1) : text).split(QLatin1Char('.'));
    // A single element, such as "org", is not a bus name.
    if (elements.size() < 2)
        return false;
    for (const QString &element : elements) {
        if (element.isEmpty() || (!unique && element.at(0).isDigit()))
            return false;
        for (const QChar c : element) {
            if (!isPlainAscii(c) && c != QLatin1Char('-'))
                return false;
        }
    }
    return true;
}

// One picture of an item: its size and a short digest of its ARGB32 pixels.
struct Pixmap {
    int width = 0;
    int height = 0;
    // Raw ARGB32 bytes, which must be width x height x 4 long to count as valid.
    QByteArray pixels;
};

// a(iiay); nothing for anything else.
std::optional<QList<Pixmap>> pixmapsOf(const QDBusArgument &argument) {
    // Anything else is left unread and yields nullopt.
    if (argument.currentSignature() != QLatin1String("a(iiay)"))
        return std::nullopt;
    QList<Pixmap> pixmaps;
    argument.beginArray();
    // Reads each array entry as a structure of width, height and bytes.
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
        argument.endStructure();
        pixmaps.append(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

QString describePixmaps(const QList<Pixmap> &pixmaps) {
    const Pixmap *largest = nullptr;
    for (const Pixmap &pixmap : pixmaps) {
        // A single bad entry makes the whole description "invalid"; for example, 16 x 16 needs
        // exactly 1024 bytes.
        if (pixmap.width <= 0 || pixmap.height <= 0 ||
            qint64(pixmap.width) * pixmap.height * 4 != pixmap.pixels.size())
            return QStringLiteral("invalid");
        // Largest by pixel count; with strict >, the first of two equal entries wins.
        if (!largest || qint64(pixmap.width) * pixmap.height > qint64(largest->width) * largest->height)
            largest = &pixmap;
    }
    // An empty list gives an empty string, which lets describeItem fall back to the icon name.
    if (!largest)
        return {};
    // The first 8 hex digits of the SHA-1 of the largest picture's bytes, as in "22x22#" followed
    // by eight digits.
    const QByteArray digest =
        QCryptographicHash::hash(largest->pixels, QCryptographicHash::Sha1).toHex().left(8);
    return QStringLiteral("%1x%2#%3").arg(largest->width).arg(largest->height).arg(QLatin1String(digest));
}

QDBusArgument argumentOf(const QVariant &value) {
    // Structured property values arrive as QDBusArgument; anything else gives a default argument,
    // whose signature the callers compare before reading.
    return value.metaType() == QMetaType::fromType<QDBusArgument>() ? value.value<QDBusArgument>()
                                                                    : QDBusArgument();
}

QString quoted(QString text) {
    // Backslashes are escaped first so that the ones added for quotes are not doubled; newlines
    // become " | " to keep the line whole.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String(" | "));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// (sa(iiay)ss): the tooltip's title and text, joined as a person reads them.
QString toolTipOf(const QVariant &value) {
    const QDBusArgument argument = argumentOf(value);
    if (argument.currentSignature() != QLatin1String("(sa(iiay)ss)"))
        return {};
    QString iconName;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> iconName;
    // The tooltip's own pictures are read only to move past them; the result is discarded.
    pixmapsOf(argument);
    argument >> title >> text;
    argument.endStructure();
    // With both parts present this gives "title\ntext", which quoted later prints as "title |
    // text".
    return text.isEmpty() ? title : title.isEmpty() ? text : title + QLatin1Char('\n') + text;
}

} // namespace

// A leading '/' means a path on the caller's connection, and needs a sender. Otherwise the text
// splits at the first '/': ":1.42/org/x" gives service ":1.42" and path "/org/x". The owner is
// left empty for the caller to fill in.
std::optional<StatusItem> resolveItem(const QString &argument, const QString &sender) {
    if (argument.startsWith(QLatin1Char('/'))) {
        if (!isObjectPath(argument) || sender.isEmpty())
            return std::nullopt;
        return StatusItem{sender, argument, {}};
    }
    const qsizetype slash = argument.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? argument : argument.left(slash);
    const QString path = slash < 0 ? kItemPath : argument.mid(slash);
    if (!isBusName(service) || !isObjectPath(path))
        return std::nullopt;
    return StatusItem{service, path, {}};
}

QString describeItem(const QVariantMap &properties) {
    // A pixmap description wins; "invalid" is kept as it is, and only an empty description falls
    // back to "name:<IconName>" or "none".
    QString icon = describePixmaps(
        pixmapsOf(argumentOf(properties.value(QStringLiteral("IconPixmap")))).value_or(QList<Pixmap>()));
    if (icon.isEmpty()) {
        const QString name = properties.value(QStringLiteral("IconName")).toString();
        icon = name.isEmpty() ? QStringLiteral("none") : QStringLiteral("name:") + name;
    }
    // A missing or empty Status prints as "none".
    const QString status = properties.value(QStringLiteral("Status")).toString();
    return QStringLiteral("status=%1 icon=%2 title=%3 tooltip=%4")
        .arg(status.isEmpty() ? QStringLiteral("none") : status, icon,
             quoted(properties.value(QStringLiteral("Title")).toString()),
             quoted(toolTipOf(properties.value(QStringLiteral("ToolTip")))));
}

StatusArea::StatusArea(QDBusConnection bus, Print print, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_print(std::move(print)) {
    // Names are added to this watcher as items register; any change of their owner goes to
    // ownerChanged.
    m_owners = new QDBusServiceWatcher(this);
    m_owners->setConnection(m_bus);
    m_owners->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &service) { ownerChanged(service); });
}

bool StatusArea::start(QString *error) {
    // Exports only the scriptable members, and does so before taking the name, so that a client
    // that sees the name finds the object.
    if (!m_bus.registerObject(kWatcherPath, this, QDBusConnection::ExportScriptableContents)) {
        *error = QStringLiteral("could not export %1: %2").arg(kWatcherPath, m_bus.lastError().message());
        return false;
    }
    // DontQueueService makes the call fail at once rather than wait, and DontAllowReplacement
    // stops another process from taking the name later.
    const auto reply =
        m_bus.interface()->registerService(kWatcherService, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        *error = QStringLiteral("could not ask for %1: %2").arg(kWatcherService, reply.error().message());
        return false;
    }
    // Any other reply means the name is held elsewhere; the owner is looked up only to name it in
    // the message.
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        const QString owner = m_bus.interface()->serviceOwner(kWatcherService).value();
        *error =
            QStringLiteral("%1 is already owned on this bus%2: another status area is running there")
                .arg(kWatcherService, owner.isEmpty() ? QString() : QStringLiteral(" (by %1)").arg(owner));
        return false;
    }
    return true;
}

// Ids are service plus path, in registration order.
QStringList StatusArea::registeredItems() const {
    QStringList ids;
    for (const StatusItem &item : m_items)
        ids.append(item.id());
    return ids;
}

void StatusArea::RegisterStatusNotifierItem(const QString &service) {
    // Only a D-Bus call has a sender; a direct call passes an empty one, so a bare object path is
    // then rejected.
    const QString sender = calledFromDBus() ? message().service() : QString();
    std::optional<StatusItem> item = resolveItem(service, sender);
    if (!item) {
        // Error replies go only to D-Bus callers; a direct call just returns.
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("not a bus name or object path: %1").arg(service.left(300)));
        return;
    }
    // The unique name is stored because the item's signals arrive from it, not from a well-known
    // name.
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(item->service);
    if (!owner.isValid() || owner.value().isEmpty()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::ServiceUnknown,
                           QStringLiteral("%1 is not on the bus").arg(item->service));
        return;
    }
    item->owner = owner.value();
    for (const StatusItem &known : std::as_const(m_items)) {
        // A repeat (an item registers again when the watcher comes back) changes nothing.
        if (known.id() == item->id())
            return;
    }
    // Several items may share one service name; drop stops watching the name only when the last of
    // them goes.
    m_items.append(*item);
    m_owners->addWatchedService(item->service);
    for (const QString &name : kItemSignals)
        m_bus.connect(item->owner, item->path, kItemInterface, name, this, SLOT(itemSignalled(QDBusMessage)));
    Q_EMIT StatusNotifierItemRegistered(item->id());
    // The first read happens only after the item is recorded, so the reply's check finds it.
    read(*item, QStringLiteral("registered"));
}

void StatusArea::RegisterStatusNotifierHost(const QString &service) {
    // The host's name is only checked and printed; isHostRegistered returns true regardless.
    if (!isBusName(service)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("not a bus name: %1").arg(service.left(300)));
        return;
    }
    m_print(QStringLiteral("host ") + service);
    Q_EMIT StatusNotifierHostRegistered();
}

void StatusArea::itemSignalled(const QDBusMessage &message) {
    for (const StatusItem &item : std::as_const(m_items)) {
        // Signals carry the sender's unique name, so matching is by owner and path; the first
        // match is read again.
        if (item.owner == message.service() && item.path == message.path()) {
            read(item, QStringLiteral("updated ") + message.member());
            return;
        }
    }
}

void StatusArea::read(const StatusItem &item, const QString &event) {
    // Asks for every property of the item interface at once, without blocking the event loop.
    QDBusMessage call = QDBusMessage::createMethodCall(
        item.owner, item.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call.setArguments({kItemInterface});
    // item and event are captured by value, because m_items may change before the reply comes
    // back.
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, item, event](QDBusPendingCallWatcher *done) {
                // The watcher is freed once the reply has been handled.
                done->deleteLater();
                // An item that left while it was being read (as a client does on quitting) has said its last.
                const bool stillThere =
                    std::any_of(m_items.cbegin(), m_items.cend(), [&item](const StatusItem &known) {
                        // Same id and same owner: an item that registered again under a new owner
                        // does not take this older reply.
                        return known.id() == item.id() && known.owner == item.owner;
                    });
                if (!stillThere)
                    return;
                const QDBusPendingReply<QVariantMap> reply = *done;
                const QString head = event + QLatin1Char(' ') + item.id();
                // A failed read prints only the error's name, after the same head.
                if (reply.isError())
                    m_print(head + QStringLiteral(" unreadable: ") + reply.error().name());
                else
                    m_print(head + QLatin1Char(' ') + describeItem(reply.value()));
            });
}

void StatusArea::ownerChanged(const QString &service) {
    // Walks backwards so that takeAt does not shift the indices still to be visited.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        // A new owner of the name is another program: the item that registered is gone all the same.
        if (m_items.at(i).service == service)
            drop(i);
    }
}

// Removes the item, drops its four signal subscriptions, stops watching its name when no other
// item shares it, then prints and signals the removal.
void StatusArea::drop(qsizetype index) {
    const StatusItem item = m_items.takeAt(index);
    for (const QString &name : kItemSignals)
        m_bus.disconnect(item.owner, item.path, kItemInterface, name, this,
                         SLOT(itemSignalled(QDBusMessage)));
    bool stillWatched = false;
    for (const StatusItem &other : std::as_const(m_items))
        stillWatched = stillWatched || other.service == item.service;
    if (!stillWatched)
        m_owners->removeWatchedService(item.service);
    m_print(QStringLiteral("unregistered ") + item.id());
    Q_EMIT StatusNotifierItemUnregistered(item.id());
}

} // namespace corvane::tools
