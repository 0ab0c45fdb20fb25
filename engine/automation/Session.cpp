/*
 * Holds what a script run shares between its commands and drives the host's frame clock for them.
 * SecondsToFrames turns a time argument into a frame count, and RunFrames steps the game a given
 * number of times, checking for a quit after each frame.
 */
#include "engine/automation/Session.h"

#include <cmath>

#include "engine/core/Application.h"

namespace engine::automation {

namespace {

constexpr double kDaySeconds = 86400.0;

}  // namespace

// The members are built in the order Session.h declares them, and later ones receive references to
// earlier ones, so that order must stay.
Session::Session(DriverHost h)
    : host(std::move(h)),
      rig{host.player, host.camera},
      printer(types, rig),
      storage(host),
      targets(host, types, printer, storage, rig),
      quitAtStart(Application::quitRequested) {}

bool Session::QuitNow() const { return !quitAtStart && Application::quitRequested; }

bool Session::RunFrames(long long count) {
    if (count > 0 && !host.stepFrame) Throw(DriverError::Missing, "no frame clock");
    for (long long i = 0; i < count; ++i) {
        host.stepFrame();
        if (QuitNow()) return false;
    }
    return true;
}

// At 1/60 s a frame this is 5184000; it is 0 when there is no frame time.
long long Session::FrameLimit() const { return host.frameTime > 0 ? std::llround(kDaySeconds / host.frameTime) : 0; }

long long Session::SecondsToFrames(const std::string& cmd, const std::string& tok) const {
    auto j = ParseJson(tok);
    if (!j || !j->is_number()) Throw(DriverError::Syntax, cmd + ": not a number of seconds: '" + Shown(tok) + "'");
    double s = j->get<double>();
    if (!std::isfinite(s)) Throw(DriverError::Syntax, cmd + ": not a number of seconds: '" + Shown(tok) + "'");
    if (s < 0) Throw(DriverError::Syntax, cmd + ": negative time " + tok);
    if (s > kDaySeconds) Throw(DriverError::Syntax, cmd + ": " + tok + " s is more than a day of game time");
    if (!(host.frameTime > 0)) Throw(DriverError::Missing, "no frame time");
    double q = s / host.frameTime;
    // Exact multiples of the frame time (wait 1 at 60 fps) are that many frames, despite rounding.
    double r = std::round(q);
    // Other times round up: 0.25 s at 0.1 s a frame is 2.5, so 3 frames.
    return std::abs(q - r) < 1e-4 ? static_cast<long long>(r) : static_cast<long long>(std::ceil(q));
}

}  // namespace engine::automation
