#include "date_time_service.h"

#include <QLocale>

namespace corvane {

QString DateFormat::format(const QDateTime &dateTime) const {
    if (!dateTime.isValid())
        return {};
    // A date-time in local time would otherwise be written as the computer's wall clock shows it.
    return QLocale::c().toString(dateTime.toUTC(), m_pattern);
}

const DateFormat &DateTimeService::dayFormat() {
    static const DateFormat format(QStringLiteral("dd.MM.yyyy"));
    return format;
}

const DateFormat &DateTimeService::timeAndDayFormat() {
    static const DateFormat format(QStringLiteral("HH:mm  dd.MM.yyyy"));
    return format;
}

} // namespace corvane
