// The parts of the platform that need no window: the headless platform, the data directory and
// opening web links.
#include "engine/platform/Platform.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "engine/core/Application.h"

namespace engine::platform {

namespace {

// Keeps a virtual screen and does nothing else: scripts, tests and benchmarks run the same game
// code with a fixed clock, no window, GL, ImGui backend or audio device.
class HeadlessPlatform : public Platform {
public:
    bool Init(const PlatformConfig& cfg) override {
        Application::isHeadless = true;
        Screen::width = cfg.width > 0 ? cfg.width : 1280;
        Screen::height = cfg.height > 0 ? cfg.height : 720;
        Screen::fullScreen = false;
        Screen::dpiScale = 1.0f;
        return true;
    }
    void PollEvents(World&) override {}
    void RenderFrame(World&) override {}
    bool SaveScreenshot(const std::filesystem::path&) override { return false; }
    bool headless() const override { return true; }
};

std::string g_lastOpenedURL;

}  // namespace

std::unique_ptr<Platform> CreateHeadlessPlatform() { return std::make_unique<HeadlessPlatform>(); }

std::filesystem::path DefaultDataDirectory() {
    // The XDG rules: an unset, empty or relative XDG_DATA_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "petshop";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "petshop";
    return std::filesystem::temp_directory_path() / "petshop";
}

bool IsOpenableURL(std::string_view url) {
    auto startsWithNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    std::size_t rest;
    if (startsWithNoCase("https://")) rest = 8;
    else if (startsWithNoCase("http://")) rest = 7;
    else return false;
    // A host must follow the scheme.
    if (url.size() == rest || url[rest] == '/' || url[rest] == '?' || url[rest] == '#' || url[rest] == ':' || url[rest] == '@')
        return false;
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

const std::string& LastOpenedURL() { return g_lastOpenedURL; }

bool OpenURL(const std::string& url) {
    if (!IsOpenableURL(url)) {
        spdlog::warn("platform: link \"{}\" is not http:// or https://; not opening it", url);
        return false;
    }
    g_lastOpenedURL = url;
    if (Application::isHeadless) {
        spdlog::info("platform: asked to open {} while headless; only recording the link", url);
        return true;
    }
    // Everything the children need is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed.
    char prog[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {prog, arg.data(), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The middle child exits at once, so the browser is adopted by init and never a zombie of ours.
        close(report[0]);
        pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        setsid();
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            if (devnull > 2) close(devnull);
        }
        execvp(prog, argv);
        // Only reached when xdg-open could not be started: tell the parent why.
        int err = errno;
        [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without data when exec succeeded (close-on-exec), or carries exec's errno.
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n > 0) {
        spdlog::warn("platform: cannot start xdg-open for {}: {}; the link stays unopened", url, std::strerror(err));
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return false;
    return true;
}

}  // namespace engine::platform
