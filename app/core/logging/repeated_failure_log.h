#pragma once

#include <QLoggingCategory>
#include <QString>

namespace corvane {

// Writes a failure when it first happens and counts its repeats instead of writing each one: a server
// that fails for an hour leaves a few lines, not one per attempt. The count is written when another
// failure takes its place or the failing step passes, and on the way at 10, 100, 1000... times.
class RepeatedFailureLog {
public:
    using Category = const QLoggingCategory &(*)();

    explicit RepeatedFailureLog(Category category) : m_category(category) {}

    // The step failed with this text, for the first time or once more.
    void failed(const QString &text);
    // The step passed: a streak of failures ends.
    void passed();

private:
    void writeStreakEnd();

    Category m_category;
    QString m_text;
    int m_count = 0;
};

} // namespace corvane
