#pragma once

#include <QLoggingCategory>

namespace corvane::testing {

namespace detail {
inline QLoggingCategory::CategoryFilter previousHttpFilter = nullptr;

inline void enableHttpDebug(QLoggingCategory *category) {
    if (previousHttpFilter)
        previousHttpFilter(category);
    if (qstrcmp(category->categoryName(), "corvane.http") == 0)
        category->setEnabled(QtDebugMsg, true);
}
} // namespace detail

// The request log is debug output; switched on, a test sees what the client would write there.
inline void enableHttpDebugLog() {
    detail::previousHttpFilter = QLoggingCategory::installFilter(detail::enableHttpDebug);
}

} // namespace corvane::testing
