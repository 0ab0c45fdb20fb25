#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Claim times of the daily rewards: instants in 100 ns ticks (the seven fractional digits of the
// round-trip form), which reach back to the year 1 without overflow.
namespace RewardTime {

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using TimePoint = std::chrono::time_point<std::chrono::system_clock, Ticks>;

// 0001-01-01T00:00:00Z: "never".
TimePoint Earliest();
// The device clock.
TimePoint DeviceNow();
// The device's offset from UTC at that instant.
std::chrono::minutes LocalOffset(TimePoint t);

// "2026-12-24T21:05:09.1234567+01:00": the instant written as local time at `utcOffset`.
std::string Format(TimePoint t, std::chrono::minutes utcOffset);
// The same form back: seven fractional digits and a zone ("Z" or "+hh:mm"/"-hh:mm"); anything
// else (a missing zone, a 30th of February, trailing text) gives nothing.
std::optional<TimePoint> Parse(std::string_view text);

// "hh:mm:ss" of a span, hours unbounded; a negative span shows as 00:00:00.
std::string Countdown(Ticks left);

}  // namespace RewardTime
