// corvane-devstack: the backend, identity server and Google sign-in stand-ins on loopback.
#include "devstack.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket pair used as a self-pipe: the signal handler writes to the second end, the event loop
// reads the first.
int signalPipe[2] = {-1, -1};

// write is async-signal-safe; one byte is enough to wake the notifier.
void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Returns false when the socket pair cannot be made or either handler cannot be installed; main
// then exits with code 1.
bool installSignalHandlers(QCoreApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier]() {
        // Disabled first so further signals during shutdown do not run quit again.
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        qInfo("corvane-devstack: stopping");
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume rather than fail.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Set from qInstallMessageHandler so filtered-out messages are dropped and all others go on to the
// previous handler.
QtMessageHandler defaultHandler = nullptr;

// The HTTP server warns of every upgrade it is told to decline; the backend declines some on purpose
// (a key that is not valid, an injected status) and logs them itself.
void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // Only warnings of the qt.httpserver category with this prefix are dropped.
    if (type == QtWarningMsg && qstrcmp(context.category, "qt.httpserver") == 0 &&
        message.startsWith(QLatin1String("WebSocket received but no slots connected")))
        return;
    defaultHandler(type, context, message);
}

// Prints to stderr and returns the exit code; main uses 2 for bad arguments or data and 1 for
// runtime failures.
int fail(const QString &message, int code) {
    std::fprintf(stderr, "corvane-devstack: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-devstack"));
    // A pattern set in the environment is respected; otherwise only the bare message is shown.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{message}"));
    defaultHandler = qInstallMessageHandler(filterMessages);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local stand-ins of the Corvane backend, identity server and Google sign-in, on 127.0.0.1.\n"
        "Without options it listens on the ports of the client's development configuration."));
    parser.addHelpOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral(
            "Backend port; identity server and Google follow on the next two. 0: ports chosen by the "
            "system."),
        QStringLiteral("N"));
    const QCommandLineOption printOption(
        QStringLiteral("print-ports"),
        QStringLiteral("Print the ports as one JSON line on standard output."));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Development data to serve instead of the built-in seed."),
        QStringLiteral("FILE"));
    parser.addOptions({portOption, printOption, seedOption});
    parser.process(app);
    // No positional arguments are accepted; the first one is named in the error.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()),
                    2);

    using namespace devstack;
    SeedData seed;
    ClientSettings settings;
    // DataError from either the built-in seed or the given file is reported here; the file name is
    // prefixed only when one was given.
    try {
        settings = ClientSettings::builtIn();
        if (parser.isSet(seedOption)) {
            QFile file(parser.value(seedOption));
            if (!file.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()), 2);
            seed = SeedData::fromJson(file.readAll());
        } else {
            seed = SeedData::builtIn();
        }
    } catch (const DataError &error) {
        const QString where =
            parser.isSet(seedOption) ? parser.value(seedOption) + QStringLiteral(": ") : QString();
        return fail(where + error.message(), 2);
    }

    Ports ports{settings.backendPort, settings.identityPort, settings.googlePort};
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint base = parser.value(portOption).toUInt(&ok);
        // Base 65533 is the highest so base + 2 still fits: 65533 gives 65533, 65534 and 65535. A
        // non-number such as "-1" makes toUInt fail.
        if (!ok || (base != 0 && (base < 1024 || base > 65533)))
            return fail(QStringLiteral("--port must be 0 or a port from 1024 to 65533"), 2);
        const auto first = quint16(base);
        // An empty Ports is passed for 0; otherwise three consecutive ports, e.g. 8080 gives 8080,
        // 8081 and 8082.
        ports = base == 0 ? Ports{} : Ports{first, quint16(first + 1), quint16(first + 2)};
    }

    // Handlers are installed before the servers start listening.
    if (!installSignalHandlers(app))
        return fail(QStringLiteral("cannot install the signal handlers"), 1);

    Devstack stack(std::move(seed), settings);
    if (!stack.start(ports))
        return fail(QStringLiteral("cannot listen on the requested ports"), 1);
    // Read back after start because ports requested as 0 are only known once bound.
    const Ports bound = stack.ports();
    if (parser.isSet(printOption)) {
        std::printf("{\"backend\": %u, \"identity\": %u, \"google\": %u}\n", unsigned(bound.backend),
                    unsigned(bound.identity), unsigned(bound.google));
        // Flushed at once so a process reading the pipe sees the line without waiting for exit.
        std::fflush(stdout);
    }
    qInfo("corvane-devstack: backend http://127.0.0.1:%u, identity server http://127.0.0.1:%u, "
          "Google sign-in http://127.0.0.1:%u; control interface under /_control/ of the backend",
          unsigned(bound.backend), unsigned(bound.identity), unsigned(bound.google));
    return app.exec();
}
