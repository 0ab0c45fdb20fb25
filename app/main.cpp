// petshop: the game in a window, or headless for scripts, bots and benchmarks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "app/Boot.h"

namespace {

// The defaults quoted here are plain text and must be kept in step with BootOptions: seed 1, 60
// frames per second, 3 days.
void PrintHelp() {
    std::puts(
        "Usage: petshop [options]\n"
        "\n"
        "  --headless          run without a window, GL or audio device\n"
        "  --script FILE       drive the game with an automation script (- for standard input)\n"
        "  --data-dir DIR      where saves and preferences live\n"
        "                      (default: $XDG_DATA_HOME/petshop; a fresh temporary folder when headless)\n"
        "  --content-dir DIR   read scenes and templates from DIR instead of the game's content\n"
        "  --keep-data         keep the temporary data folder of a headless run\n"
        "  --seed N            seed of the random source (default 1)\n"
        "  --fps N             frame rate of the fixed clock of scripted and headless runs (default 60)\n"
        "  --frames N          headless without a script: run N frames, then quit\n"
        "  --offline           the device reports no network\n"
        "  --fullscreen        start in fullscreen (F11 or Alt+Enter toggles)\n"
        "  --no-vsync          do not wait for the display's refresh\n"
        "  --bot               a bot plays the game through the player's controls\n"
        "  --days N            the bot plays N days, then quits (default 3)\n"
        "  --bot-log FILE      the bot writes its day table to FILE as CSV\n"
        "  --bot-audit         the bot checks goods and cash at every day end (exits 1 if one fails)\n"
        "  --bot-tutorial-done test aid: the bot starts with the tutorial marked done\n"
        "  --bot-screenshot FILE  in a window: a PNG of the bot playing after 90 s of play\n"
        "  --help, --version");
}

// Accepts a decimal number only if it fills the whole string: "60" passes, "60fps" stops at the f
// and fails, and an empty string fails because end never leaves s. out is written even on failure,
// so read it only after a true result.
bool ParseInt(const char* s, long& out) {
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return end && *end == '\0' && end != s;
}

}  // namespace

// Reads the options from left to right, a later one overriding an earlier: "--fps 30 --fps 60"
// runs at 60. Status 2 means the command line was wrong and nothing was started; otherwise the
// status comes from Run.
int main(int argc, char** argv) {
    petshop::BootOptions opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Fetches the value after the current option and moves the loop's i past it, so the value
        // is not read as an option itself. It is taken as it stands: "--script --bot" names a
        // script called "--bot". With nothing left it ends the program with status 2.
        auto need = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "petshop: %s needs %s\n", a.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        long n = 0;
        // Help and version return at once, so options after them are not looked at, while a wrong
        // one before them still ends with status 2.
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        } else if (a == "--version") {
            std::printf("petshop %s\n", PETSHOP_VERSION);
            return 0;
        } else if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--script") {
            opt.script = need("a file (or -)");
        } else if (a == "--data-dir") {
            opt.dataDir = need("a folder");
        } else if (a == "--content-dir") {
            opt.contentDir = need("a folder");
        } else if (a == "--keep-data") {
            opt.keepData = true;
        } else if (a == "--seed") {
            // need runs inside the condition, so a missing value exits before n is tested. The
            // other numeric options rely on the same order.
            if (!ParseInt(need("a number"), n) || n < 0) {
                std::fprintf(stderr, "petshop: --seed needs a non-negative whole number\n");
                return 2;
            }
            // Only the low 32 bits are kept: where long has 64 bits, 4294967297 seeds like 1.
            opt.seed = static_cast<std::uint32_t>(n);
        } else if (a == "--fps") {
            // Run divides by this to get the frame time, so 0 must not pass. A number too big for
            // long comes back from strtol as the largest long and fails the upper limit.
            if (!ParseInt(need("a number"), n) || n < 1 || n > 1000) {
                std::fprintf(stderr, "petshop: --fps needs a whole number from 1 to 1000\n");
                return 2;
            }
            opt.fps = static_cast<int>(n);
        } else if (a == "--frames") {
            // Negative counts are refused because -1 is the default that means "until quit". 0 is
            // valid: the game boots, steps no frame and quits.
            if (!ParseInt(need("a number"), n) || n < 0) {
                std::fprintf(stderr, "petshop: --frames needs a non-negative whole number\n");
                return 2;
            }
            opt.frames = n;
        } else if (a == "--offline") {
            opt.offline = true;
        } else if (a == "--fullscreen") {
            opt.fullscreen = true;
        } else if (a == "--no-vsync") {
            opt.vsync = false;
        } else if (a == "--bot") {
            opt.bot = true;
        } else if (a == "--days") {
            // The upper limit also keeps the value well within int for the cast below.
            if (!ParseInt(need("a number"), n) || n < 1 || n > 100000) {
                std::fprintf(stderr, "petshop: --days needs a whole number from 1 to 100000\n");
                return 2;
            }
            opt.botDays = static_cast<int>(n);
        } else if (a == "--bot-log") {
            opt.botLog = need("a file");
        } else if (a == "--bot-audit") {
            opt.botAudit = true;
        } else if (a == "--bot-tutorial-done") {
            opt.botTutorialDone = true;
        } else if (a == "--bot-screenshot") {
            opt.botScreenshot = need("a file");
        } else {
            std::fprintf(stderr, "petshop: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    // Checked after the loop, so the order of the two options does not matter. Run tests for the
    // bot first and would otherwise leave the script unread.
    if (opt.bot && !opt.script.empty()) {
        std::fprintf(stderr, "petshop: --bot and --script both drive the game; choose one\n");
        return 2;
    }
    return petshop::Run(opt);
}
