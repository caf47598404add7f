// The stand-in status area on a private session bus: what it takes as an item, what it says about each
// one, and the real client's icon shown through it, following the connection; the icon's menu as a
// status area reads it.
#include "e2e_sign_in.h"
#include "private_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <optional>

using namespace corvane::e2e;

namespace {

constexpr int kLineTimeoutMs = 10000;
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// status_area_host on the private bus, read line by line. The waits run the event loop, so that items
// of this process answer the host's reads meanwhile.
class StandIn {
public:
    // The destructor hands the host process to the shared stop helper, so cleanup's reset of
    // m_standIn ends each test's host before init starts the next one.
    ~StandIn() { stop(m_process); }

    // The bus address goes only into the child's environment, so the host joins the private bus
    // and this process's own environment stays as it was.
    bool start(const QString &busAddress) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(CORVANE_STATUS_AREA_HOST), {});
        // This yields false if the program cannot be started within ten seconds, or if it exits or
        // stays silent past kLineTimeoutMs before printing a line that begins with "ready".
        return m_process.waitForStarted(10000) &&
               awaitLine(QStringLiteral("ready"), kLineTimeoutMs).has_value();
    }
    void stopIt() { stop(m_process); }

    // The first line after the mark that `accept` takes, within the time; the mark moves past it.
    std::optional<QString> awaitLine(const std::function<bool(const QString &)> &accept, int timeoutMs) {
        // One timer covers the whole wait, however many partial reads it takes for a full line to
        // arrive.
        QElapsedTimer timer;
        timer.start();
        while (true) {
            // This drains every complete line already buffered. Lines that `accept` rejects are
            // consumed too, so a later wait never sees them. A prefix wait for "registered "
            // therefore skips any earlier lines.
            while (const auto line = nextReadLine()) {
                if (accept(*line))
                    return line;
            }
            // The deadline and exit checks run only after the buffer is drained, so lines that
            // have already been read are still offered to `accept` before giving up.
            if (timer.elapsed() >= timeoutMs || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            // qWait runs the event loop rather than sleeping. A FakeItem of this process can then
            // answer the host's property reads while the test waits for the host's line about it.
            // Without this, the two would wait on each other.
            QTest::qWait(20);
            // A trailing partial line stays in m_output until its newline arrives.
            m_output += m_process.readAllStandardOutput();
        }
    }
    // Any line that starts with `prefix` is accepted. For example, awaitLine("ready") matches
    // "ready" and also any line that begins with it.
    std::optional<QString> awaitLine(const QString &prefix, int timeoutMs) {
        return awaitLine([&prefix](const QString &line) { return line.startsWith(prefix); }, timeoutMs);
    }
    // The very next line, whatever it is.
    std::optional<QString> nextLine(int timeoutMs) {
        return awaitLine([](const QString &) { return true; }, timeoutMs);
    }

    // This is for failure messages. Standard output is kept in m_output, but standard error is
    // read away and not kept, so a second call does not show it again.
    QByteArray output() {
        m_output += m_process.readAllStandardOutput();
        return m_output + m_process.readAllStandardError();
    }

private:
    // This returns only complete lines. For example, with m_output "ready\nreg" and m_from 0, it
    // returns "ready" and sets m_from to 6. The next call finds no newline, returns nothing, and
    // leaves "reg" for later.
    std::optional<QString> nextReadLine() {
        const qsizetype end = m_output.indexOf('\n', m_from);
        if (end < 0)
            return std::nullopt;
        const QString line = QString::fromUtf8(m_output.mid(m_from, end - m_from));
        m_from = end + 1;
        return line;
    }

    QProcess m_process;
    // All output read so far. It is never trimmed; m_from marks where the unread part starts.
    QByteArray m_output;
    qsizetype m_from = 0;
};

// The fewest properties an item can show: its title and status, and the signals that say they changed.
class FakeItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Title READ title SCRIPTABLE true)
    Q_PROPERTY(QString Status READ status SCRIPTABLE true)

public:
    // Only scriptable members are exported under the item interface, because the tests register
    // objects with ExportScriptableContents.
    QString title() const { return m_title; }
    QString status() const { return m_status; }
    // NewTitle carries no value, so the host must read Title again to report the new one.
    void rename(const QString &title) {
        m_title = title;
        Q_EMIT NewTitle();
    }
    // NewStatus carries the new status as its argument.
    void setStatus(const QString &status) {
        m_status = status;
        Q_EMIT NewStatus(status);
    }

Q_SIGNALS:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewStatus(const QString &status);

private:
    // These defaults are what the host's first "registered" line is expected to show, for example
    // title="Fake item" status=Active.
    QString m_title = QStringLiteral("Fake item");
    QString m_status = QStringLiteral("Active");
};

// The call blocks for up to five seconds and returns either the reply or an error message. Callers
// only compare its type or error name.
QDBusMessage registerItem(QDBusConnection &connection, const QString &id) {
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call.setArguments({id});
    return connection.call(call, QDBus::Block, 5000);
}

// Closes the connection for good; the bus then tells everyone its names are gone. Holding a copy would
// keep it open.
void hangUp(QDBusConnection &connection) {
    // The name is taken first, because the assignment below drops this object's link to the
    // connection.
    const QString name = connection.name();
    // Assigning a connection by an unused name releases the caller's reference before
    // disconnectFromBus runs.
    connection = QDBusConnection(QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(name);
}

// Invalid when the watcher does not answer.
QVariant watcherProperty(QDBusConnection &connection, const QString &name) {
    // This is a standard Properties.Get on the watcher. The answer is a variant wrapped in
    // QDBusVariant, which the last step unwraps.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({kWatcher, name});
    const QDBusMessage reply = connection.call(call, QDBus::Block, 5000);
    // An error or an empty reply gives an invalid QVariant. That never compares equal to the
    // expected values, so the QCOMPARE in the tests fails and shows it.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString iconOf(const QString &line) {
    // The value must have a space on both sides. For example, "... status=Active icon=none
    // title=..." yields "none". A line with no such field yields an empty string.
    static const QRegularExpression icon(QStringLiteral(" icon=(\\S+) "));
    return icon.match(line).captured(1);
}

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One entry of an exported menu: its id and properties (label, toggle-type, toggle-state, ...).
struct MenuEntry {
    int id = 0;
    QVariantMap properties;
};

// (ia{sv}av): an entry and, in variants, its children; every entry, the root included.
void readLayout(const QDBusArgument &layout, QList<MenuEntry> &entries) {
    MenuEntry entry;
    layout.beginStructure();
    layout >> entry.id >> entry.properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        readLayout(child.variant().value<QDBusArgument>(), entries);
    }
    layout.endArray();
    layout.endStructure();
    entries.append(entry);
}

// The menu of the item at `service` as a status area reads it before showing it: it says the menu is
// about to show, then asks for the whole layout. Nothing when the item does not answer.
std::optional<QList<MenuEntry>> menuOf(QDBusConnection &bus, const QString &service,
                                       const QString &menuPath) {
    // AboutToShow is sent for id 0, the root. Its reply is ignored; only the layout below decides
    // the result.
    QDBusMessage aboutToShow =
        QDBusMessage::createMethodCall(service, menuPath, kMenuInterface, QStringLiteral("AboutToShow"));
    aboutToShow.setArguments({0});
    bus.call(aboutToShow, QDBus::Block, 5000);
    QDBusMessage getLayout =
        QDBusMessage::createMethodCall(service, menuPath, kMenuInterface, QStringLiteral("GetLayout"));
    // These are GetLayout's arguments: parent 0, depth -1 for all levels, and an empty property
    // list, which asks for all properties.
    getLayout.setArguments({0, -1, QStringList()});
    const QDBusMessage reply = bus.call(getLayout, QDBus::Block, 5000);
    // The reply is the layout's revision followed by the layout itself, so anything other than two
    // arguments counts as no answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return std::nullopt;
    QList<MenuEntry> entries;
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries);
    return entries;
}

// The first entry whose label matches is returned. Entries without a label compare as an empty
// string.
std::optional<MenuEntry> entryLabelled(const QList<MenuEntry> &entries, const QString &label) {
    for (const MenuEntry &entry : entries) {
        if (entry.properties.value(QStringLiteral("label")).toString() == label)
            return entry;
    }
    return std::nullopt;
}

// Records the menu's signals, by which a status area that keeps the menu knows to read it again.
class MenuSignals : public QObject {
    Q_OBJECT

public:
    // The member names of the signals received, in arrival order. The test clears this before each
    // click.
    QStringList seen;

public Q_SLOTS:
    void signalled(const QDBusMessage &message) { seen.append(message.member()); }
};

} // namespace

class TestE2EStatusArea : public QObject {
    Q_OBJECT

    corvane::testing::PrivateBus m_bus;
    // Each test function gets its own host, made in init and destroyed in cleanup.
    std::unique_ptr<StandIn> m_standIn;
    // This process's own connection to the private bus, as an observer of the watcher.
    std::optional<QDBusConnection> m_observer;
    // connectToBus reuses an existing connection of the same name, so each new connection takes a
    // fresh number.
    int m_connections = 0;

    // A missing line becomes "(no line)", so QCOMPARE prints a readable mismatch instead of the
    // test having to check an empty optional.
    QString nextLine() { return m_standIn->nextLine(kLineTimeoutMs).value_or(QStringLiteral("(no line)")); }

    QDBusConnection newConnection() {
        return QDBusConnection::connectToBus(m_bus.address(),
                                             QStringLiteral("status-area-test-%1").arg(++m_connections));
    }

private Q_SLOTS:
    // Qt Test runs this once, before all test functions. It starts one private bus for the whole
    // run, plus the observer connection that reads the watcher.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("needs dbus-daemon (package dbus-daemon) for a private session bus");
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        m_observer = newConnection();
        QVERIFY2(m_observer->isConnected(), qPrintable(m_observer->lastError().message()));
    }

    // A failed start prints whatever the host wrote, on both channels.
    void init() {
        m_standIn = std::make_unique<StandIn>();
        QVERIFY2(m_standIn->start(m_bus.address()), m_standIn->output().constData());
    }
    void cleanup() { m_standIn.reset(); }

    void answersAsAWatcherWithAHost() {
        // Before any item registers, the watcher already reports a registered host, protocol
        // version 0 and an empty item list.
        QCOMPARE(watcherProperty(*m_observer, QStringLiteral("IsStatusNotifierHostRegistered")),
                 QVariant(true));
        QCOMPARE(watcherProperty(*m_observer, QStringLiteral("ProtocolVersion")), QVariant(0));
        QCOMPARE(watcherProperty(*m_observer, QStringLiteral("RegisteredStatusNotifierItems")),
                 QVariant(QStringList()));
    }

    void refusesWithoutItsOwnName_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        // "private" is a marker that the test function turns into the private bus's address. An
        // empty bus column leaves the variable unset.
        const QString privateBus = QStringLiteral("private");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << QString() << 0
                              << QStringLiteral("registered <service><path>");
        QTest::newRow("no bus") << QStringList() << QString() << 1
                                << QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set");
        QTest::newRow("bus not there") << QStringList() << QStringLiteral("unix:path=/nonexistent/bus") << 1
                                       << QStringLiteral("cannot connect to the session bus");
        // The stand-in of init() holds the name.
        QTest::newRow("name taken") << QStringList() << privateBus << 1
                                    << QStringLiteral("org.kde.StatusNotifierWatcher is already owned");
        QTest::newRow("stray argument") << QStringList{QStringLiteral("extra")} << privateBus << 1
                                        << QStringLiteral("unexpected argument extra");
    }

    void refusesWithoutItsOwnName() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, bus);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The inherited address is removed first, so the "no bus" row really runs without one.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!bus.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       bus == QLatin1String("private") ? m_bus.address() : bus);
        const ToolRun run = runTool(QStringLiteral(CORVANE_STATUS_AREA_HOST), arguments, 10000, env);
        QVERIFY2(run.output.contains(said.toUtf8()), run.output.constData());
        QCOMPARE(run.exitCode, exitCode);
        // On refusal, the host must never have printed a line that is exactly "ready". The added
        // leading newline lets a "ready" at the very start of the output match "\nready\n".
        if (exitCode != 0)
            QVERIFY2(!QByteArray('\n' + run.output).contains("\nready\n"), run.output.constData());
    }

    // An item names itself by its bus name, by an object path on its own connection, or both.
    void itemsRegisterAreReadAndLeaveWithTheirConnection_data() {
        // "<unique>" in the argument and id columns is replaced by the connection's unique name.
        // For example, the "path" row registers "/Item/One" and expects the id "<unique
        // name>/Item/One".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("id");
        const QString usual = QStringLiteral("/StatusNotifierItem");
        QTest::newRow("path") << QString() << QStringLiteral("/Item/One") << QStringLiteral("/Item/One")
                              << QStringLiteral("<unique>/Item/One");
        QTest::newRow("unique name") << QString() << usual << QStringLiteral("<unique>")
                                     << QStringLiteral("<unique>/StatusNotifierItem");
        QTest::newRow("well-known name")
            << QStringLiteral("org.example.FakeItem-1") << usual << QStringLiteral("org.example.FakeItem-1")
            << QStringLiteral("org.example.FakeItem-1/StatusNotifierItem");
        QTest::newRow("name and path")
            << QStringLiteral("org.example.FakeItem-2") << QStringLiteral("/Item/Two")
            << QStringLiteral("org.example.FakeItem-2/Item/Two")
            << QStringLiteral("org.example.FakeItem-2/Item/Two");
    }

    void itemsRegisterAreReadAndLeaveWithTheirConnection() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, argument);
        QFETCH(QString, id);
        FakeItem item;
        QDBusConnection connection = newConnection();
        QVERIFY(connection.isConnected());
        // ExportScriptableContents exposes only Title, Status and the two signals, the minimum the
        // host must work with.
        QVERIFY(connection.registerObject(path, &item, QDBusConnection::ExportScriptableContents));
        if (!name.isEmpty())
            QVERIFY(connection.registerService(name));
        argument.replace(QStringLiteral("<unique>"), connection.baseService());
        id.replace(QStringLiteral("<unique>"), connection.baseService());

        QCOMPARE(registerItem(connection, argument).type(), QDBusMessage::ReplyMessage);
        // Again, as an item does when the watcher comes back: still one item.
        QCOMPARE(registerItem(connection, argument).type(), QDBusMessage::ReplyMessage);
        // The exact comparison here also proves the repeated registration produced no second
        // "registered" line, since that line would arrive before the "updated" one expected next.
        QCOMPARE(
            nextLine(),
            QStringLiteral("registered %1 status=Active icon=none title=\"Fake item\" tooltip=\"\"").arg(id));
        QCOMPARE(watcherProperty(*m_observer, QStringLiteral("RegisteredStatusNotifierItems")),
                 QVariant(QStringList{id}));

        item.rename(QStringLiteral("Renamed \"twice\"\nover two lines"));
        // The expected text shows how the host escapes values: inner quotes get a backslash and
        // the newline becomes " | ".
        QCOMPARE(nextLine(), QStringLiteral("updated NewTitle %1 status=Active icon=none "
                                            "title=\"Renamed \\\"twice\\\" | over two lines\" tooltip=\"\"")
                                 .arg(id));
        item.setStatus(QStringLiteral("NeedsAttention"));
        // Only the start of the line is fixed, so the fields after the status are not checked
        // here.
        QVERIFY2(nextLine().startsWith(QStringLiteral("updated NewStatus %1 status=NeedsAttention ").arg(id)),
                 m_standIn->output().constData());

        // The item's connection is gone, so the host must report the item leaving and the
        // watcher's list must be empty again.
        hangUp(connection);
        QCOMPARE(nextLine(), QStringLiteral("unregistered %1").arg(id));
        QCOMPARE(watcherProperty(*m_observer, QStringLiteral("RegisteredStatusNotifierItems")),
                 QVariant(QStringList()));
    }

    void rejectsWhatIsNoItem_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        QTest::newRow("empty") << QString() << invalid;
        QTest::newRow("spaces") << QStringLiteral("not a name") << invalid;
        QTest::newRow("one element") << QStringLiteral("item") << invalid;
        QTest::newRow("path ends in a slash") << QStringLiteral("/Item/") << invalid;
        QTest::newRow("path with a dot") << QStringLiteral("/Item.One") << invalid;
        QTest::newRow("name and bad path") << QStringLiteral("org.example.Item//x") << invalid;
        // A name that is well formed but has no owner is refused with ServiceUnknown, not
        // InvalidArgs.
        QTest::newRow("nobody owns it") << QStringLiteral("org.example.Absent")
                                        << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    }

    void rejectsWhatIsNoItem() {
        QFETCH(QString, argument);
        QFETCH(QString, error);
        QDBusConnection connection = newConnection();
        const QDBusMessage reply = registerItem(connection, argument);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        QCOMPARE(watcherProperty(*m_observer, QStringLiteral("RegisteredStatusNotifierItems")),
                 QVariant(QStringList()));
        // Nothing was said about it: the next line is about the next item.
        FakeItem item;
        // A real item registered on the same connection must be the subject of the host's very
        // next line. That shows the rejected argument printed nothing.
        QVERIFY(connection.registerObject(QStringLiteral("/StatusNotifierItem"), &item,
                                          QDBusConnection::ExportScriptableContents));
        QCOMPARE(registerItem(connection, connection.baseService()).type(), QDBusMessage::ReplyMessage);
        const std::optional<QString> next = m_standIn->nextLine(kLineTimeoutMs);
        QVERIFY2(next && next->startsWith(QStringLiteral("registered ") + connection.baseService()),
                 m_standIn->output().constData());
        hangUp(connection);
    }

    void hostsRegisterByName() {
        QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher,
                                                           QStringLiteral("RegisterStatusNotifierHost"));
        // A host name containing a newline is refused. The accepted name is then echoed on a
        // "host" line.
        call.setArguments({QStringLiteral("line one\nline two")});
        const QDBusMessage refused = m_observer->call(call, QDBus::Block, 5000);
        QCOMPARE(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        call.setArguments({QStringLiteral("org.kde.StatusNotifierHost-42")});
        QCOMPARE(m_observer->call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(nextLine(), QStringLiteral("host org.kde.StatusNotifierHost-42"));
    }

    // The real client on the X display finds the status area on its bus, shows its icon there, and the
    // icon changes when the connection does.
    void clientIconShowsAndFollowsTheConnection() {
        // Without a display or the browser tools, the test is skipped rather than failed.
        const QString missing = missingForTheBrowser();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        Devstack devstack;
        QString error;
        QVERIFY2(devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
        // The devstack's chooser picks the account itself, so the headless browser completes
        // sign-in without a click.
        devstack.control("POST", QStringLiteral("google/auto-choose"),
                         {{QStringLiteral("account"), kDevelopmentAccount}});
        ClientHome home;
        QVERIFY(home.isValid());
        QVERIFY(home.writeConfig(devstack.clientConfig()));
        QVERIFY(installBrowser(home));

        QProcess client;
        QProcessEnvironment env = home.environment(true);
        env.insert(QStringLiteral("BROWSER"), home.path(QStringLiteral("browser.sh")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted(10000));
        QByteArray output;
        // The guard stops the client, the devstack and the browser on every exit path, including
        // the early returns of a failed QVERIFY.
        const auto stopAll = qScopeGuard([&] {
            stop(client);
            devstack.stopAll();
            stopBrowser(home);
        });

        // The client gets thirty seconds to start and show its icon, longer than a single host
        // line normally takes.
        const std::optional<QString> shown = m_standIn->awaitLine(QStringLiteral("registered "), 30000);
        QVERIFY2(shown, QByteArray(m_standIn->output() + output + client.readAll()).constData());
        QVERIFY2(shown->contains(QStringLiteral("tooltip=\"Corvane | Not signed in\"")), qPrintable(*shown));
        const QString signedOutIcon = iconOf(*shown);
        // Before sign-in, the icon field must begin with "64x64#".
        QVERIFY2(signedOutIcon.startsWith(QStringLiteral("64x64#")), qPrintable(*shown));
        // The id is the second space-separated field of "registered <id> status=...".
        const QString id = shown->section(QLatin1Char(' '), 1, 1);

        QVERIFY2(waitForOutput(client, output, kSignInPage, 30000), output.constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
        QVERIFY2(waitForOutput(client, output, kHomePage, kSignInTimeoutMs), output.constData());
        // Updates for this id that do not match are consumed and skipped, until a NewIcon update
        // carries the connected tooltip.
        const std::optional<QString> connected = m_standIn->awaitLine(
            [&id](const QString &line) {
                return line.startsWith(QStringLiteral("updated NewIcon ") + id) &&
                       line.contains(QStringLiteral("tooltip=\"Corvane | Connected to the server"));
            },
            30000);
        QVERIFY2(connected, m_standIn->output().constData());
        QVERIFY2(iconOf(*connected).startsWith(QStringLiteral("64x64#")), qPrintable(*connected));
        // After connecting, the icon must differ from the signed-out one, not merely still start
        // with "64x64#".
        QVERIFY2(iconOf(*connected) != signedOutIcon, qPrintable(*connected));

        // Stopping the client must make its item leave the host.
        stop(client);
        QVERIFY2(m_standIn->awaitLine(QStringLiteral("unregistered ") + id, kLineTimeoutMs),
                 m_standIn->output().constData());
    }

    // "Start at login" in the icon's menu is a check mark that says whether it is on, and says the other
    // thing once clicked; the desktop's autostart entry follows.
    void startAtLoginInTheMenuReportsItsState() {
        // This test needs neither a devstack nor sign-in. The menu is read as soon as the icon
        // registers.
        ClientHome home;
        QVERIFY(home.isValid());
        QProcess client;
        QProcessEnvironment env = home.environment(true);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), {});
        QVERIFY(client.waitForStarted(10000));
        const auto stopClient = qScopeGuard([&client] { stop(client); });

        const std::optional<QString> shown = m_standIn->awaitLine(QStringLiteral("registered "), 30000);
        QVERIFY2(shown, QByteArray(m_standIn->output() + client.readAll()).constData());
        const QString id = shown->section(QLatin1Char(' '), 1, 1);
        // The id splits at its first slash into service and path. For example,
        // "org.x/StatusNotifierItem" gives the service "org.x" and the path "/StatusNotifierItem".
        const QString service = id.section(QLatin1Char('/'), 0, 0);
        QDBusMessage getMenu = QDBusMessage::createMethodCall(
            service, QLatin1Char('/') + id.section(QLatin1Char('/'), 1),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        getMenu.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        const QDBusMessage menuReply = m_observer->call(getMenu, QDBus::Block, 5000);
        QVERIFY2(menuReply.type() == QDBusMessage::ReplyMessage, qPrintable(menuReply.errorMessage()));
        // The Menu property arrives as a variant that holds an object path, which is unwrapped to
        // its string.
        const QString menuPath = menuReply.arguments()
                                     .constFirst()
                                     .value<QDBusVariant>()
                                     .variant()
                                     .value<QDBusObjectPath>()
                                     .path();
        QVERIFY2(!menuPath.isEmpty(), qPrintable(id));

        // Subscribing before any click means no LayoutUpdated or ItemsPropertiesUpdated signal can
        // be missed.
        MenuSignals menuSignals;
        for (const QString &name :
             {QStringLiteral("LayoutUpdated"), QStringLiteral("ItemsPropertiesUpdated")})
            QVERIFY(m_observer->connect(service, menuPath, kMenuInterface, name, &menuSignals,
                                        SLOT(signalled(QDBusMessage))));

        const QString label = QStringLiteral("Start at login");
        const QString autostart = home.configDir() + QStringLiteral("/autostart/com.corvane.desktop.desktop");
        // The build tree's program leaves it off at its first run.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto entries = menuOf(*m_observer, service, menuPath);
                return entries && entryLabelled(*entries, label);
            },
            10000));
        // The entry is read once more to keep its id, which both clicks below send.
        const std::optional<MenuEntry> first = entryLabelled(*menuOf(*m_observer, service, menuPath), label);
        QCOMPARE(first->properties.value(QStringLiteral("toggle-type")).toString(),
                 QStringLiteral("checkmark"));
        QCOMPARE(first->properties.value(QStringLiteral("toggle-state")).toInt(), 0);
        QVERIFY(!QFile::exists(autostart));

        // The first pass clicks the entry on, the second clicks it back off. Each pass checks the
        // toggle-state (1, then 0) and whether the autostart file exists.
        for (const bool on : {true, false}) {
            menuSignals.seen.clear();
            QDBusMessage click =
                QDBusMessage::createMethodCall(service, menuPath, kMenuInterface, QStringLiteral("Event"));
            // The Event arguments are the entry id, the event name, variant data and a timestamp.
            click.setArguments(
                {first->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), uint(0)});
            const QDBusMessage clicked = m_observer->call(click, QDBus::Block, 5000);
            QVERIFY2(clicked.type() == QDBusMessage::ReplyMessage, qPrintable(clicked.errorMessage()));
            // Nothing reads the menu meanwhile: what it says next was announced, not merely there on asking.
            QVERIFY2(QTest::qWaitFor([&menuSignals] { return !menuSignals.seen.isEmpty(); }, 10000),
                     "the menu did not say that it changed");
            const std::optional<MenuEntry> entry =
                entryLabelled(*menuOf(*m_observer, service, menuPath), label);
            QVERIFY(entry);
            QCOMPARE(entry->properties.value(QStringLiteral("toggle-type")).toString(),
                     QStringLiteral("checkmark"));
            // The menu must report the new state, and the autostart entry must exist exactly when
            // the state is on.
            QCOMPARE(entry->properties.value(QStringLiteral("toggle-state")).toInt(), on ? 1 : 0);
            QCOMPARE(QFile::exists(autostart), on);
        }
    }
};

// QTEST_MAIN supplies the application object and main, whose event loop the qWait calls run.
QTEST_MAIN(TestE2EStatusArea)
#include "tst_e2e_status_area.moc"
