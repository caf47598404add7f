/*
 * Collapses a run of identical failure texts into its first line, progress lines at counts that
 * are powers of ten, and a closing total, all at info level in the given category.
 */
#include "repeated_failure_log.h"

namespace corvane {

namespace {

// Trailing zeros are stripped: 1000 → 1 counts, 1200 → 12 does not. failed() only asks once the
// count has reached 2.
bool isPowerOfTen(int n) {
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

} // namespace

// A different text closes the previous streak before a new one starts at count 1.
void RepeatedFailureLog::failed(const QString &text) {
    if (m_count > 0 && text == m_text) {
        ++m_count;
        if (isPowerOfTen(m_count))
            qCInfo(m_category).noquote()
                << QStringLiteral("%1 (%2 times in a row so far)").arg(text, QString::number(m_count));
        return;
    }
    writeStreakEnd();
    m_text = text;
    m_count = 1;
    qCInfo(m_category).noquote() << text;
}

void RepeatedFailureLog::passed() {
    writeStreakEnd();
    m_text.clear();
    m_count = 0;
}

void RepeatedFailureLog::writeStreakEnd() {
    if (m_count > 1)
        qCInfo(m_category).noquote()
            << QStringLiteral("%1 (%2 times in a row in all)").arg(m_text, QString::number(m_count));
}

} // namespace corvane
