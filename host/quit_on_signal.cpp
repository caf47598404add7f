#include "quit_on_signal.h"

#include "core/logging/log_categories.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::host {

namespace {

// One instance per process: a signal handler cannot reach an object.
int signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

extern "C" void onQuitSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    // Only async-signal-safe work here; a full pipe already holds a request to quit.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

bool makePipe() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    // Not inherited by the browser the client starts; the handler never blocks on a full pipe.
    for (const int fd : signalPipe)
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    return true;
}

void closePipe() {
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent) {
    if (signalPipe[0] >= 0 || !makePipe()) {
        qCWarning(lcStartup, "Cannot watch for SIGTERM and SIGINT: they end the client at once");
        return;
    }
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::onSignalled);
    setHandler(onQuitSignal);
    m_installed = true;
}

QuitOnSignal::~QuitOnSignal() {
    if (!m_installed)
        return;
    setHandler(SIG_DFL);
    delete m_notifier;
    closePipe();
}

void QuitOnSignal::onSignalled() {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
    m_notifier->setEnabled(false);
    // A second signal while the client shuts down (a hung destructor) ends it the hard way.
    setHandler(SIG_DFL);
    qCInfo(lcStartup, "Stopping on a signal");
    QCoreApplication::quit();
}

} // namespace corvane::host
