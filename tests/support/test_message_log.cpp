/*
 * Records Qt log messages into a heap list for as long as a TestMessageLog lives, passing each one
 * on to the handler that was installed before it. The list and that earlier handler sit in
 * file-level globals, so the static record handler and the static mark can reach them without an
 * instance.
 */
#include "test_message_log.h"

namespace corvane::testing {

namespace {
QStringList *g_lines = nullptr;
QtMessageHandler g_previous = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (g_lines)
        g_lines->append(message);
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

TestMessageLog::TestMessageLog() {
    g_lines = new QStringList;
    m_previous = qInstallMessageHandler(record);
    g_previous = m_previous;
}

// Puts the earlier handler back before freeing the list, so record no longer receives messages
// once the list is gone.
TestMessageLog::~TestMessageLog() {
    qInstallMessageHandler(m_previous);
    delete g_lines;
    g_lines = nullptr;
    g_previous = nullptr;
}

QStringList TestMessageLog::messages() const {
    // Hands out a copy; after destruction this is an empty list.
    return g_lines ? *g_lines : QStringList();
}

void TestMessageLog::mark(const QString &line) {
    if (g_lines)
        g_lines->append(line);
}

} // namespace corvane::testing
