/*
 * Script commands that act on the application as a whole: network state, pausing, quitting,
 * screenshots and handing over to the player. Handlers use the host's callback when one is set.
 * Without it, network, pause, resume and quit change Application and the world directly, while
 * screenshot and play reply with an error.
 */
#include "engine/automation/Commands.h"
#include "engine/core/Application.h"

namespace engine::automation {

namespace {

Reply Network(Session& s, const Args& a) {
    if (a[1] != "on" && a[1] != "off") Throw(DriverError::Syntax, "network: expected on or off, got '" + a[1] + "'");
    bool on = a[1] == "on";
    if (s.host.setNetwork) s.host.setNetwork(on);
    else Application::internetReachable = on;
    return Ok();
}

Reply SetPaused(Session& s, bool paused) {
    if (s.host.setPaused) {
        s.host.setPaused(paused);
    } else {
        // Set before the broadcast, so components that react to it already read the new state.
        Application::isPaused = paused;
        if (!s.host.world) Throw(DriverError::Missing, "no world");
        s.host.world->BroadcastApplicationPause(paused);
    }
    return Ok();
}
Reply Pause(Session& s, const Args&) { return SetPaused(s, true); }
Reply Resume(Session& s, const Args&) { return SetPaused(s, false); }

Reply Quit(Session& s, const Args&) {
    if (s.host.quit) {
        s.host.quit();
    } else {
        // A missing world only skips the broadcast here, whereas pausing without one throws.
        if (s.host.world) s.host.world->BroadcastApplicationQuit();
        Application::Quit();
    }
    Reply r = Ok();
    r.stop = true;
    return r;
}

Reply Screenshot(Session& s, const Args& a) {
    std::string file = a[1];
    // The name may be bare or a JSON string, so quotes allow escapes. A token that parses as
    // another kind of JSON, such as 12, is kept as typed.
    if (auto j = ParseJson(file); j && j->is_string()) file = j->get<std::string>();
    if (file.empty()) Throw(DriverError::Syntax, "screenshot: empty file name");
    if (!s.host.screenshot) return Err("screenshot: no frame to capture when headless");
    std::string err;
    return HostResult("screenshot", s.host.screenshot(file, err), err);
}

// The script hands the window to the person (a scene set up by script, then played by hand).
Reply Play(Session& s, const Args&) {
    if (!s.host.play) return Err("play: needs a window (run without --headless)");
    std::string err;
    Reply r = HostResult("play", s.host.play(err), err);
    // Set whatever the host reports, unlike the early error above, which leaves the reply's stop
    // flag alone.
    r.stop = true;
    return r;
}

const Command kCommands[] = {
    {"network", "network on|off", 1, 1, Network},
    {"pause", "pause", 0, 0, Pause},
    {"resume", "resume", 0, 0, Resume},
    {"quit", "quit", 0, 0, Quit},
    {"screenshot", "screenshot FILE", 1, 1, Screenshot},
    {"play", "play", 0, 0, Play},
};

}  // namespace

std::span<const Command> AppCommands() { return kCommands; }

}  // namespace engine::automation
