#pragma once
#include <string>

#include "engine/automation/Driver.h"
#include "engine/automation/Printer.h"
#include "engine/automation/Storage.h"
#include "engine/automation/Targets.h"
#include "engine/automation/Types.h"

namespace engine::automation {

// Everything a command works with: the host, the lookups and the run's state.
struct Session {
    explicit Session(DriverHost h);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DriverHost host;
    Rig rig;
    Types types;
    Printer printer;
    Storage storage;
    Targets targets;

    int status = 0;
    bool quitAtStart = false;  // a quit already asked for before the script began does not end it

    // The game quit during the script (its own quit button, say).
    bool QuitNow() const;
    // Runs count frames of the fixed clock; false when the game quit on the way.
    bool RunFrames(long long count);
    // A time argument in whole frames; a negative, non-numeric or longer-than-a-day time throws.
    long long SecondsToFrames(const std::string& cmd, const std::string& tok) const;
    // The most frames one command may run: a day of game time.
    long long FrameLimit() const;
};

}  // namespace engine::automation
