/*
 * Turns reward times into text and back, and formats the countdown. Format and Parse share one
 * fixed layout with seven fractional digits, one per 100 ns tick, so an instant with a four-digit
 * year survives the round trip exactly when its offset is one that Parse accepts.
 */
#include "game/rewards/RewardTime.h"

#include <cctype>
#include <ctime>

#include <fmt/format.h>

namespace RewardTime {

using namespace std::chrono;

TimePoint Earliest() { return TimePoint(sys_days(year(1) / January / 1)); }

TimePoint DeviceNow() { return time_point_cast<Ticks>(system_clock::now()); }

// The offset is in whole minutes, positive east of UTC: 3600 seconds give 60. If the local time
// can't be worked out, the result is 0, the same as UTC.
minutes LocalOffset(TimePoint t) {
    std::time_t secs = system_clock::to_time_t(time_point_cast<system_clock::duration>(floor<seconds>(t)));
    std::tm local{};
    if (!localtime_r(&secs, &local)) return minutes(0);
    return duration_cast<minutes>(seconds(local.tm_gmtoff));
}

std::string Format(TimePoint t, minutes utcOffset) {
    const TimePoint local = t + utcOffset;
    // Rounding down, not towards zero, keeps the time of day from going negative for dates before
    // 1970.
    const sys_days day = floor<days>(local);
    const year_month_day ymd(day);
    const Ticks inDay = local - day;
    const hh_mm_ss<Ticks> hms(inDay);
    const long long fraction = (inDay - duration_cast<seconds>(inDay)).count();
    const long long off = utcOffset.count();
    // The sign is written apart from the digits, so -90 minutes become "-01:30" and not two
    // negative numbers.
    const long long absOff = off < 0 ? -off : off;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count(), fraction, off < 0 ? '-' : '+', absOff / 60,
                       absOff % 60);
}

namespace {

// Exactly `n` digits at `at`.
bool Digits(std::string_view s, std::size_t at, std::size_t n, long long& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool At(std::string_view s, std::size_t at, char c) { return at < s.size() && s[at] == c; }

}  // namespace

std::optional<TimePoint> Parse(std::string_view s) {
    // yyyy-MM-ddTHH:mm:ss.fffffff then the zone
    long long y, mo, d, h, mi, se, f;
    // The chain stops at the first mismatch, so the numbers are used only after every field has
    // been read.
    if (!Digits(s, 0, 4, y) || !At(s, 4, '-') || !Digits(s, 5, 2, mo) || !At(s, 7, '-') || !Digits(s, 8, 2, d) ||
        !At(s, 10, 'T') || !Digits(s, 11, 2, h) || !At(s, 13, ':') || !Digits(s, 14, 2, mi) || !At(s, 16, ':') ||
        !Digits(s, 17, 2, se) || !At(s, 19, '.') || !Digits(s, 20, 7, f))
        return std::nullopt;
    const year_month_day ymd{year(static_cast<int>(y)), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (y < 1 || !ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
    // The zone starts here, after 20 characters up to the point and 7 digits.
    std::size_t at = 27;
    minutes offset(0);
    if (At(s, at, 'Z')) {
        at += 1;
    } else if (At(s, at, '+') || At(s, at, '-')) {
        long long oh, om;
        if (!Digits(s, at + 1, 2, oh) || !At(s, at + 3, ':') || !Digits(s, at + 4, 2, om) || oh > 14 || om > 59)
            return std::nullopt;
        offset = minutes(oh * 60 + om);
        if (s[at] == '-') offset = -offset;
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    const TimePoint local = TimePoint(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(se) + Ticks(f);
    // Local time is ahead of UTC by the offset, so 21:05 at +01:00 becomes 20:05 UTC.
    return local - offset;
}

std::string Countdown(Ticks left) {
    if (left < Ticks::zero()) left = Ticks::zero();
    // Rounded up, 0.2 seconds still show as 00:00:01. Hours don't wrap into days: 90061 seconds
    // give 25:01:01.
    const long long total = ceil<seconds>(left).count();  // 00:00:00 only once it is due
    return fmt::format("{:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

}  // namespace RewardTime
