#pragma once

#include <QStringList>
#include <QtMessageHandler>

namespace corvane::testing {

// Records every log message while alive (and still prints nothing extra), for asserting console lines.
class TestMessageLog {
public:
    TestMessageLog();
    ~TestMessageLog();
    TestMessageLog(const TestMessageLog &) = delete;
    TestMessageLog &operator=(const TestMessageLog &) = delete;

    QStringList messages() const;
    // Adds a marker line, to check the order of events against log lines.
    static void mark(const QString &line);

private:
    QtMessageHandler m_previous;
};

} // namespace corvane::testing
