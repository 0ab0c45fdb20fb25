/*
 * Two commands that advance the game, one converting seconds to a frame count and the other taking
 * the count directly; both hand it to RunFrames and set the reply's stop flag when that returns
 * false.
 */
#include <cmath>

#include "engine/automation/Commands.h"

namespace engine::automation {

namespace {

Reply Wait(Session& s, const Args& a) {
    long long n = s.SecondsToFrames("wait", a[1]);
    Reply r = Ok();
    r.stop = !s.RunFrames(n);
    return r;
}

Reply Frames(Session& s, const Args& a) {
    auto j = ParseJson(a[1]);
    if (!j || !j->is_number()) Throw(DriverError::Syntax, "frames: not a number: '" + Shown(a[1]) + "'");
    double d = j->get<double>();
    if (d < 0) Throw(DriverError::Syntax, "frames: negative count " + a[1]);
    if (d != std::floor(d)) Throw(DriverError::Syntax, "frames: not a whole number: " + a[1]);
    // Compared while still a double, so a count like 1e300 is refused before the cast to long
    // long, which is undefined for values out of range.
    if (d > static_cast<double>(s.FrameLimit()))
        Throw(DriverError::Syntax, "frames: " + a[1] + " frames is more than a day of game time");
    Reply r = Ok();
    r.stop = !s.RunFrames(static_cast<long long>(d));
    return r;
}

const Command kCommands[] = {
    {"wait", "wait SECONDS", 1, 1, Wait},
    {"frames", "frames N", 1, 1, Frames},
};

}  // namespace

std::span<const Command> TimeCommands() { return kCommands; }

}  // namespace engine::automation
