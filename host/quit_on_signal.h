#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvane::host {

// Ends the event loop normally on SIGTERM or SIGINT, so that a stopped client still runs its
// destructors (stores flushed, windows closed) instead of dying inside the loop. The handler only
// writes a byte to a socket pair; the loop reads it and quits.
class QuitOnSignal final : public QObject {
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

    // False when the socket pair or the handlers could not be set up; the signals then keep their
    // default effect.
    bool isInstalled() const { return m_installed; }

private:
    void onSignalled();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace corvane::host
