/*
 * Checks which links the platform layer agrees to open, where it places the data directory, and
 * what the headless platform does without a window. The link rule is tested directly through
 * IsOpenableURL, then by its effect through OpenURL and LastOpenedURL. The directory test steers
 * DefaultDataDirectory through environment variables, which belong to the whole process, so EnvVar
 * ties each change to a scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"

using namespace engine;

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    // A null value removes the variable, while an empty string leaves it set but empty. The old
    // value is copied before the change because setenv may invalidate the pointer getenv returned.
    // The name is kept as a bare pointer, so it must outlive this object; the tests pass literals.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string, so the destructor knows whether to unset it.
    std::optional<std::string> old_;
};

}  // namespace

TEST(PlatformTest, OnlyPlainWebLinksMayBeOpened) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1&r=2#top", true},
        {"HTTPS://Example.COM/A%20B", true},
        {"https://example.com/a;b'c$(d)", true},  // harmless: no shell ever sees it
        {"", false},
        {"example.com", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"//example.com", false},
        {"http:/example.com", false},
        {"http://", false},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"https://?q", false},
        {" https://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com\n--help", false},
        {"https://example.com\t", false},
        {"https://example.com\x7f", false},
        {"https://ex\xc3\xa4mple.com", false},
        {"httpsx://example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsOpenableURL(c.url), c.ok) << '"' << c.url << '"';
    EXPECT_FALSE(platform::IsOpenableURL(std::string_view("https://a\0b", 11))) << "an embedded NUL";
}

TEST(PlatformTest, HeadlessOpenURLRecordsAcceptedLinksAndRefusesOthers) {
    bool wasHeadless = Application::isHeadless;
    Application::isHeadless = true;  // never starts a browser
    EXPECT_TRUE(platform::OpenURL("https://example.com/shop"));
    EXPECT_EQ(platform::LastOpenedURL(), "https://example.com/shop");
    EXPECT_FALSE(platform::OpenURL("file:///etc/passwd"));
    EXPECT_EQ(platform::LastOpenedURL(), "https://example.com/shop") << "a refused link is not recorded";
    // The checks above are EXPECTs, which carry on after a failure, so this restore is still
    // reached.
    Application::isHeadless = wasHeadless;
}

TEST(PlatformTest, DataDirectoryFollowsXdgDataHome) {
    // HOME is fixed for the whole test so the fallback path is known on every machine. Each inner
    // block restores XDG_DATA_HOME before the next one sets it.
    EnvVar home("HOME", "/home/tester");
    {
        EnvVar xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(platform::DefaultDataDirectory(), std::filesystem::path("/srv/data/petshop"));
    }
    const std::filesystem::path fallback("/home/tester/.local/share/petshop");
    {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(platform::DefaultDataDirectory(), fallback) << "unset";
    }
    {
        EnvVar xdg("XDG_DATA_HOME", "");
        EXPECT_EQ(platform::DefaultDataDirectory(), fallback) << "empty";
    }
    {
        EnvVar xdg("XDG_DATA_HOME", "relative/dir");
        EXPECT_EQ(platform::DefaultDataDirectory(), fallback) << "a relative path is ignored";
    }
}

TEST(PlatformTest, HeadlessKeepsAVirtualScreenAndNeverCallsHooks) {
    auto p = platform::CreateHeadlessPlatform();
    // A size Init would not choose, so the 1280 by 720 below must have come from Init.
    Screen::width = Screen::height = 1;
    ASSERT_TRUE(p->Init({}));
    EXPECT_TRUE(p->headless());
    EXPECT_TRUE(Application::isHeadless);
    EXPECT_EQ(Screen::width, 1280);
    EXPECT_EQ(Screen::height, 720);
    // Both hooks share one counter, so a single call to either during the poll, render and wait
    // below would show up.
    int calls = 0;
    p->SetEventHook([&](const SDL_Event&) { ++calls; });
    p->SetUIDrawHook([&] { ++calls; });
    World world;
    p->PollEvents(world);
    p->RenderFrame(world);
    p->WaitForNextFrame();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(p->SaveScreenshot(std::filesystem::temp_directory_path() / "petshop_headless.png"));
    EXPECT_FALSE(platform::ImGuiReady()) << "headless makes no ImGui backend";
    EXPECT_EQ(p->renderer(), nullptr);
}
