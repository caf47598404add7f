#pragma once

#include "core/utils/timestamp.h"

#include <QDateTime>
#include <QString>

namespace corvane {

// A fixed date pattern written in UTC, whatever the computer's time zone, with Latin digits.
class DateFormat {
public:
    explicit DateFormat(QString pattern) : m_pattern(std::move(pattern)) {}

    const QString &pattern() const { return m_pattern; }
    // The instant as UTC wall time; an invalid date gives empty text.
    QString format(const QDateTime &dateTime) const;
    QString format(Timestamp instant) const { return format(instant.toDateTime()); }

private:
    QString m_pattern;
};

// The date formats the views share.
class DateTimeService {
public:
    // "31.12.2023"
    static const DateFormat &dayFormat();
    // "09:05  01.02.2024" (two spaces between the time and the date)
    static const DateFormat &timeAndDayFormat();
};

} // namespace corvane
