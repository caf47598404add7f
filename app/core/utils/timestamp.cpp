/*
 * Converts between microseconds since the Unix epoch and ISO 8601 text or QDateTime, doing the
 * calendar arithmetic in integers so microsecond digits survive. Parsing moves a Reader cursor
 * through the text field by field, checks each range, turns the date into days with daysFromCivil
 * and the zone into an offset, then passes the sum through fromMicrosecondsSinceEpoch for the
 * range check. Formatting goes back through civilFromDays.
 */
#include "timestamp.h"

#include "core/exceptions/corvane_error.h"

#include <QTimeZone>
#include <cstdlib>

namespace corvane {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years counted from March put the leap day last. For 1970-01-01: y 1969, era 4, yoe 369, doy
    // 306, doe 135080, and 4*146097 + 135080 - 719468 = 0. Subtracting 399 makes the era division
    // floor for negative years.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

struct Civil {
    qint64 year;
    unsigned month;
    unsigned day;
};

// Inverse of daysFromCivil: day 0 goes through era 4, doe 135080, yoe 369, doy 306, mp 10, giving
// month 1, day 1, year 1969 + 1 = 1970.
constexpr Civil civilFromDays(qint64 z) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool isLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(qint64 y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    // A null QChar at the end matches no wanted character, so accept() and nextIsDigit() are false
    // there.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool accept(QChar c) {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` ASCII digits.
    std::optional<qint64> digits(int count) {
        if (m_pos + count > m_text.size())
            return std::nullopt;
        qint64 value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = m_text[m_pos + i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        m_pos += count;
        return value;
    }
    bool nextIsDigit() const {
        const QChar c = peek();
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<Timestamp> Timestamp::fromMicrosecondsSinceEpoch(qint64 microseconds) {
    if (microseconds > kMaxMicroseconds || microseconds < -kMaxMicroseconds)
        return std::nullopt;
    return Timestamp(microseconds);
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime) {
    return Timestamp(dateTime.toMSecsSinceEpoch() * 1000);
}

Timestamp Timestamp::fromIso8601OrThrow(const QString &text) {
    if (auto parsed = parseIso8601(text))
        return *parsed;
    throw CorvaneError(QStringLiteral("Invalid date format %1").arg(text));
}

QDateTime Timestamp::toDateTime() const {
    // Floor division keeps instants before the epoch on the right millisecond.
    const qint64 ms = m_us >= 0 ? m_us / 1000 : -((-m_us + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

std::optional<Timestamp> Timestamp::parseIso8601(QStringView text) {
    Reader in(text);
    qint64 year = 0;
    // A sign introduces the six-digit year, as in -000001 or +010000; otherwise exactly four
    // digits are read.
    if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-')) {
        const bool negative = in.peek() == QLatin1Char('-');
        in.accept(in.peek());
        const auto y = in.digits(6);
        if (!y)
            return std::nullopt;
        year = negative ? -*y : *y;
    } else {
        const auto y = in.digits(4);
        if (!y)
            return std::nullopt;
        year = *y;
    }
    // Dashed and plain dates are accepted but not mixed: after "2024-" the second dash is
    // required, and "202403-05" fails on the day digits.
    const bool dashed = in.accept(QLatin1Char('-'));
    const auto month = in.digits(2);
    if (!month || (dashed && !in.accept(QLatin1Char('-'))))
        return std::nullopt;
    const auto day = in.digits(2);
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(year, unsigned(*month)))
        return std::nullopt;

    qint64 hour = 0, minute = 0, second = 0, micros = 0;
    bool hasZone = false;
    qint64 offsetMinutes = 0;
    // With neither T nor a space the text must end after the date, which then means local
    // midnight.
    if (in.accept(QLatin1Char('T')) || in.accept(QLatin1Char(' '))) {
        const auto h = in.digits(2);
        if (!h)
            return std::nullopt;
        hour = *h;
        const bool colon = in.accept(QLatin1Char(':'));
        // Minutes and seconds may follow with or without colons, as in 08:09:10 or 080910; a colon
        // with no digits after it fails.
        if (colon || in.nextIsDigit()) {
            const auto m = in.digits(2);
            if (!m)
                return std::nullopt;
            minute = *m;
            const bool colon2 = in.accept(QLatin1Char(':'));
            if (colon2 || in.nextIsDigit()) {
                const auto s = in.digits(2);
                if (!s)
                    return std::nullopt;
                second = *s;
                if (in.accept(QLatin1Char('.')) || in.accept(QLatin1Char(','))) {
                    if (!in.nextIsDigit())
                        return std::nullopt;
                    // Each digit is weighted by a falling scale: ".5" gives 500000 us, and in
                    // ".1234567" the seventh digit meets scale 0.
                    qint64 scale = 100'000;
                    while (in.nextIsDigit()) {
                        const qint64 digit = *in.digits(1);
                        micros += digit * scale; // digits past microseconds are dropped
                        scale /= 10;
                    }
                }
            } else if (colon2) {
                return std::nullopt;
            }
        } else if (colon) {
            return std::nullopt;
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        in.accept(QLatin1Char(' '));
        if (in.accept(QLatin1Char('Z')) || in.accept(QLatin1Char('z'))) {
            hasZone = true;
        } else if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-')) {
            const int sign = in.peek() == QLatin1Char('-') ? -1 : 1;
            in.accept(in.peek());
            const auto oh = in.digits(2);
            if (!oh)
                return std::nullopt;
            qint64 om = 0;
            if (in.accept(QLatin1Char(':')) || in.nextIsDigit()) {
                const auto m = in.digits(2);
                if (!m)
                    return std::nullopt;
                om = *m;
            }
            if (*oh > 23 || om > 59)
                return std::nullopt;
            hasZone = true;
            // Example: "+05:30" gives 330 minutes, subtracted below to reach UTC.
            offsetMinutes = sign * (*oh * 60 + om);
        }
    }
    if (!in.atEnd())
        return std::nullopt;

    const qint64 days = daysFromCivil(year, unsigned(*month), unsigned(*day));
    // This test must come before the multiplication: a six-digit year reaches about 365 million
    // days, and times 86,400,000,000 that overflows 64 bits. 100,000,001 days still fit; the exact
    // bound is checked afterwards.
    if (days > 100'000'001 || days < -100'000'001)
        return std::nullopt;
    const qint64 wallMicros =
        days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + micros;
    qint64 utcMicros = 0;
    if (hasZone) {
        utcMicros = wallMicros - offsetMinutes * 60 * kMicrosPerSecond;
    } else {
        // Local wall time: ask the time zone data for the offset at that moment.
        const QDate date{int(year), int(*month), int(*day)};
        const QDateTime local(date, QTime{int(hour), int(minute), int(second)}, Qt::LocalTime);
        if (!date.isValid() || !local.isValid())
            return std::nullopt;
        utcMicros = local.toMSecsSinceEpoch() * 1000 + micros;
    }
    return fromMicrosecondsSinceEpoch(utcMicros);
}

QString Timestamp::toIso8601() const {
    // Floor division again: -1 us gives day -1 and inDay 86,399,999,999, printed
    // 1969-12-31T23:59:59.999999Z.
    const qint64 days = m_us >= 0 ? m_us / kMicrosPerDay : -((-m_us + kMicrosPerDay - 1) / kMicrosPerDay);
    const qint64 inDay = m_us - days * kMicrosPerDay;
    const Civil c = civilFromDays(days);
    const qint64 seconds = inDay / kMicrosPerSecond;
    const qint64 micros = inDay % kMicrosPerSecond;
    QString year;
    // Years outside 0 to 9999 use the signed six-digit form the parser reads.
    if (c.year >= 0 && c.year <= 9999)
        year = QStringLiteral("%1").arg(c.year, 4, 10, QLatin1Char('0'));
    else
        year = (c.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QStringLiteral("%1").arg(std::llabs(c.year), 6, 10, QLatin1Char('0'));
    QString out = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                      .arg(year)
                      .arg(c.month, 2, 10, QLatin1Char('0'))
                      .arg(c.day, 2, 10, QLatin1Char('0'))
                      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                      .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                      .arg(micros / 1000, 3, 10, QLatin1Char('0'));
    // 123000 us prints .123 and 123456 us prints .123456.
    if (micros % 1000 != 0)
        out += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    out += QLatin1Char('Z');
    return out;
}

} // namespace corvane
