#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace petshop {

struct BootOptions {
    bool headless = false;
    std::string script;           // empty: no automation; "-": standard input
    std::filesystem::path dataDir;
    std::filesystem::path contentDir;  // empty: the game's own content/
    bool keepData = false;
    std::uint32_t seed = 1;
    int fps = 60;
    long frames = -1;             // headless without script: frames to run (-1: until quit)
    bool offline = false;
    bool fullscreen = false;
    bool vsync = true;
    // The bot plays instead of a person (see game/bot/).
    bool bot = false;
    int botDays = 3;
    std::string botLog;        // CSV of the days, when set
    bool botAudit = false;     // check conservation at every day end
    bool botTutorialDone = false;  // test aid: start with the tutorial marked done
    std::string botScreenshot;     // a picture of the window after a minute and a half of play
};

// Boots the game as a player would see it and runs it until it quits; returns the exit status.
int Run(const BootOptions& opt);

}  // namespace petshop
