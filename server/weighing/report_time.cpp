/*
 * Turns a two-digit-year UTC stamp into seconds since 1970 by integer arithmetic alone. StampToUtc
 * reads the six fields, takes the century from the year of the receipt, which YearOf derives,
 * checks the date and lets DaysFromCivil count the days. A malformed or impossible stamp yields
 * nothing.
 */
#include "server/weighing/report_time.h"

namespace hs::server {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years run from March here, so the leap day falls at the year's end and January and February
    // count to the year before.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::int64_t YearOf(std::int64_t utc) {
    std::int64_t days = utc >= 0 ? utc / 86400 : (utc - 86399) / 86400;
    // Civil from days (the inverse of DaysFromCivil), year only.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    // Month indexes 10 and 11 are January and February, which belong to the next civil year.
    return static_cast<std::int64_t>(yearOfEra) + era * 400 + (monthIndex >= 10);
}

bool IsLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(std::int64_t year, unsigned month) {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> StampToUtc(std::string_view stamp, std::int64_t receivedUtc) {
    if (stamp.size() != 17) return std::nullopt;
    unsigned field[6];
    for (int i = 0; i < 6; ++i) {
        const char high = stamp[i * 3], low = stamp[i * 3 + 1];
        if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
        if (i < 5 && stamp[i * 3 + 2] != ':') return std::nullopt;
        field[i] = static_cast<unsigned>((high - '0') * 10 + (low - '0'));
    }
    const std::int64_t latest = YearOf(receivedUtc) + 1;
    // Received in 2024, latest is 2025: a field of 25 gives 2025, 26 gives 1926 and 99 gives 1999.
    const std::int64_t year = latest - ((latest - field[0]) % 100 + 100) % 100;
    const unsigned month = field[1], day = field[2], hour = field[3], minute = field[4],
                   second = field[5];
    // The month is tested before DaysInMonth uses it as an index; 29 February needs the full year
    // found above.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace hs::server
