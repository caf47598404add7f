// status_area_host: a desktop status area of its own on the session bus, for displays that have none.
#include "status_area.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <cstdio>

namespace {

// Writes one UTF-8 line per event to standard output.
void printLine(const QString &line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Scripts wait for these lines through a pipe.
    std::fflush(stdout);
}

// Prefixes the program's name, writes to standard error, and returns 1, so main can return the
// result as its exit status.
int fail(const QString &message) {
    std::fputs((QStringLiteral("status_area_host: ") + message + QLatin1Char('\n')).toUtf8().constData(),
               stderr);
    return 1;
}

} // namespace

int main(int argc, char *argv[]) {
    // The application object has to exist before the parser processes arguments, and its event
    // loop later delivers the D-Bus calls.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("status_area_host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in desktop status area on the session bus (DBUS_SESSION_BUS_ADDRESS): it owns\n"
        "org.kde.StatusNotifierWatcher, takes the items that register and reads each one's properties\n"
        "as a status area would. One line per event on standard output:\n"
        "  ready                                   the watcher's name is owned; start clients now\n"
        "  registered <service><path> <what>       an item registered and was read\n"
        "  updated <signal> <service><path> <what> the item sent NewIcon, NewToolTip, NewStatus or\n"
        "                                          NewTitle and was read again\n"
        "  unregistered <service><path>            the item's name left the bus\n"
        "  host <name>                             another host registered\n"
        "<what> is: status=<Status> icon=<w>x<h>#<digest of the largest picture> title=\"…\" tooltip=\"…\"\n"
        "Exits with 1 when there is no session bus or another status area owns the name."));
    parser.addHelpOption();
    // Handles --help, and exits on an unknown option, before any bus work starts.
    parser.process(app);
    // The tool takes no positional arguments, so any one is rejected with the first one named.
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));

    // libdbus would otherwise try to launch a bus of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return fail(QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set; start a bus first, for example with "
                                   "`dbus-daemon --session --print-address --nofork`"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Reports the bus's own error text when the connection failed.
    if (!bus.isConnected())
        return fail(QStringLiteral("cannot connect to the session bus: %1").arg(bus.lastError().message()));

    // Every event the area prints goes through printLine, so it lands on standard output alongside
    // "ready".
    corvane::tools::StatusArea area(bus, printLine);
    QString error;
    // start fails when the object cannot be exported or the watcher's name is taken; error then
    // holds the reason.
    if (!area.start(&error))
        return fail(error);
    // Printed only after the name is owned, so a script that waits for this line can start clients
    // straight away.
    printLine(QStringLiteral("ready"));
    // Runs until the process is stopped, serving registrations and property replies.
    return app.exec();
}
