#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

// An instant in UTC with microsecond precision (QDateTime stops at milliseconds, and the wire form
// keeps microseconds when they are present).
class Timestamp {
public:
    // The range of instants the wire form may carry: 100,000,000 days either side of the epoch.
    static constexpr qint64 kMaxMicroseconds = 8'640'000'000'000'000'000LL;

    constexpr Timestamp() = default;
    static std::optional<Timestamp> fromMicrosecondsSinceEpoch(qint64 microseconds);
    static Timestamp fromDateTime(const QDateTime &dateTime);
    static Timestamp fromIso8601OrThrow(const QString &text);

    // Reads ISO 8601 text: a date, optionally a time with an optional fraction, optionally a zone
    // ("Z" or an offset). Without a zone the time is local time. Returns nothing for any other text.
    static std::optional<Timestamp> parseIso8601(QStringView text);

    qint64 microsecondsSinceEpoch() const { return m_us; }
    QDateTime toDateTime() const; // UTC, milliseconds
    // 2024-03-05T08:09:10.123Z, with three more digits only when the microseconds are not zero.
    QString toIso8601() const;

    friend bool operator==(Timestamp, Timestamp) = default;
    friend auto operator<=>(Timestamp, Timestamp) = default;

private:
    explicit constexpr Timestamp(qint64 us) : m_us(us) {}
    qint64 m_us = 0;
};

inline size_t qHash(Timestamp t, size_t seed = 0) noexcept {
    return ::qHash(t.microsecondsSinceEpoch(), seed);
}

} // namespace corvane
