#include "app/Boot.h"
#include "app/NavWiring.h"
#include "app/PlayerHooks.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "engine/audio/AudioSystem.h"
#include "engine/automation/Driver.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/input/VirtualInput.h"
#include "engine/platform/Platform.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/UISystem.h"
#include "engine/storage/SaveStore.h"
#include "engine/services/Reachability.h"
#include "game/bot/Bot.h"
#include "game/bot/BotReport.h"
#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"
#include "game/services/Dispatcher.h"
#include "game/settings/GameSettings.h"

namespace petshop {

namespace fs = std::filesystem;

namespace {

bool CanWrite(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path probe = dir / ".write-check";
    {
        std::ofstream f(probe);
        if (!f || !(f << "ok") || !f.flush()) return false;
    }
    fs::remove(probe, ec);
    return true;
}

fs::path MakeTempDataDir() {
    std::string tmpl = (fs::temp_directory_path() / "petshop-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

// The fresh folder of a headless run, gone however the run ends (refused content included) unless
// it is to be kept.
struct TempDataDir {
    fs::path path;
    bool keep = false;
    ~TempDataDir() {
        if (path.empty()) return;
        if (keep) {
            std::fprintf(stderr, "petshop: data kept in %s\n", path.c_str());
        } else {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

// The bot plays on the fixed clock, headless as fast as it goes, in a window at the display's pace
// so it can be watched.
int RunBot(const BootOptions& opt, engine::World& world, engine::platform::Platform& platform, float frame) {
    if (opt.botTutorialDone) {
        PrefKeys::IsTutorialComplete(1);
        PrefKeys::TutorialStep(22);
    }
    engine::GameObject* holder = world.CreateObject("Bot");
    world.DontDestroyOnLoad(holder);
    Bot* bot = holder->AddComponent<Bot>();
    bot->options.days = opt.botDays;
    bot->options.audit = opt.botAudit;
    long frames = 0;
    const long shotFrame = static_cast<long>(90.0f / frame);
    while (!bot->finished() && !engine::Application::quitRequested) {
        bot->BeforeFrame(frame);
        platform.PollEvents(world);
        world.Step(frame);
        platform.RenderFrame(world);
        bot->AfterFrame();
        if (++frames == shotFrame && !opt.botScreenshot.empty() && !platform.headless() &&
            !platform.SaveScreenshot(opt.botScreenshot))
            std::fprintf(stderr, "petshop: cannot write %s\n", opt.botScreenshot.c_str());
        if (!platform.headless()) platform.WaitForNextFrame();
    }
    BotReport::WriteTable(std::cout, bot->days());
    std::cout.flush();
    if (!opt.botLog.empty()) {
        std::ofstream csv(opt.botLog, std::ios::binary | std::ios::trunc);
        BotReport::WriteCsv(csv, bot->days());
        if (!csv) {
            std::fprintf(stderr, "petshop: cannot write %s\n", opt.botLog.c_str());
            return 1;
        }
    }
    if (engine::Application::quitRequested && !bot->finished()) {
        std::fprintf(stderr, "bot: the game was closed after %zu of %d days\n", bot->days().size(), opt.botDays);
        return 1;
    }
    return bot->exitCode();
}

}  // namespace

int Run(const BootOptions& opt) {
    fs::path dataDir = opt.dataDir;
    TempDataDir tempDir;
    if (dataDir.empty()) {
        if (opt.headless) {
            dataDir = MakeTempDataDir();
            tempDir.path = dataDir;
            tempDir.keep = opt.keepData;
        } else {
            dataDir = engine::platform::DefaultDataDirectory();
        }
    }
    bool writable = !dataDir.empty() && CanWrite(dataDir);
    engine::log::Init(writable ? dataDir / "petshop.log" : fs::path());
    if (!writable)
        spdlog::error("boot: data folder \"{}\" cannot be written; playing the saved game, but progress will not be kept",
                      dataDir.string());

    engine::Application::isHeadless = opt.headless;
    engine::Application::persistentDataPath = dataDir;
    engine::Application::internetReachable = !opt.offline;
    // --offline is a device without network. Headless runs are a fixed device with network, so a
    // script plays the same on any machine; a window follows what the OS says.
    if (opt.offline) engine::services::Reachability::SetOverride(false);
    else if (opt.headless) engine::services::Reachability::SetOverride(true);
    else engine::services::Reachability::SetOverride(std::nullopt);
    engine::Application::version = PETSHOP_VERSION;
    engine::Random::Global().Seed(opt.seed);
    if (opt.headless) {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // Nothing pumps SDL's events headless, so the quit its own signal handler queues would never
        // be seen: a terminate or an interrupt asks the game to quit (and save) directly.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        std::signal(SIGTERM, [](int) { engine::Application::quitRequested = true; });
        std::signal(SIGINT, [](int) { engine::Application::quitRequested = true; });
    }

    if (!opt.contentDir.empty()) engine::scene::AssetDatabase::Get().SetContentRoot(opt.contentDir);
    // Broken content stops the game before it starts, with every message at once.
    auto errors = engine::scene::ValidateAll();
    if (!errors.empty()) {
        for (auto& e : errors) std::fprintf(stderr, "%s\n", e.ToString().c_str());
        std::fprintf(stderr, "petshop: the game's content has %zu error(s); not starting\n", errors.size());
        return 1;
    }

    // An unwritable folder is read as it is; the stores stay quiet about it, the line above said it.
    engine::storage::PreferenceStore prefs(dataDir / "prefs.db", writable ? engine::storage::PreferenceStore::Access::ReadWrite
                                                                          : engine::storage::PreferenceStore::Access::ReadOnly);
    engine::storage::SaveStore::SetWritable(writable);
    engine::storage::PreferenceStore::SetCurrent(&prefs);
    FilePathContainer::SetDataDirectory(dataDir.string());

    if (!opt.headless) engine::ui::Fonts::Install();
    auto platform = opt.headless ? engine::platform::CreateHeadlessPlatform() : engine::platform::CreateWindowPlatform();
    // The player's display settings; the command line can still ask for fullscreen or no vsync.
    GameSettings stored = GameSettings::Load();
    engine::platform::PlatformConfig cfg;
    cfg.fullscreen = opt.fullscreen || (stored.fullscreen && !opt.headless);
    cfg.vsync = opt.vsync && stored.vsync;
    if (!opt.headless) {
        cfg.width = stored.window.width;
        cfg.height = stored.window.height;
    }
    if (!platform->Init(cfg)) {
        std::fprintf(stderr, "petshop: cannot open the game window (see the log); try --headless\n");
        return 1;
    }
    stored.fullscreen = engine::Screen::fullScreen;
    stored.vsync = cfg.vsync;
    stored.ApplyDisplay();

    int rc = 0;
    {
        engine::Time::Reset();
        engine::World world;
        engine::World::SetCurrent(&world);
        engine::VirtualInput::Attach(world);
        InstallNavGeometry(world);
        // Opening the sound device can take a tenth of a second: under the loading screen, not at the
        // first sound of play.
        world.GetSystem<engine::AudioSystem>().EnsureOpen();
        auto& scenes = world.GetSystem<engine::scene::SceneManager>();
        // Scripted and headless runs load scenes on a fixed frame so every run is the same.
        scenes.deterministic = opt.headless || !opt.script.empty();
        if (scenes.LoadScene("Loading") < 0) {
            std::fprintf(stderr, "petshop: the loading scene is missing; not starting\n");
            return 1;
        }

        // Threads post to the frame loop through the dispatcher from the first frame on.
        Dispatcher::Initialize();

        auto& ui = world.GetSystem<engine::ui::UISystem>();
        platform->SetUIDrawHook([&ui] { ui.Draw(); });
        // Physical bindings press the virtual-input layer; mouse and touches reach the interface.
        platform->SetEventHook([&world](const SDL_Event& e) { engine::HandleSdlEvent(world, e); });

        bool quitDone = false;
        // Closing the game saves like a pause does, once, before the scene is torn down.
        auto quitPath = [&] {
            if (quitDone) return;
            quitDone = true;
            world.BroadcastApplicationQuit();
        };
        auto setPaused = [&](bool paused) {
            if (engine::Application::isPaused == paused) return;
            engine::Application::isPaused = paused;
            world.BroadcastApplicationPause(paused);
        };
        const float fixedFrame = 1.0f / static_cast<float>(opt.fps);
        auto stepFixed = [&] {
            platform->PollEvents(world);
            world.Step(fixedFrame);
            platform->RenderFrame(world);
        };

        // The window's own loop: real time, capped by the platform's frame limiter.
        auto playRealTime = [&] {
            using Clock = std::chrono::steady_clock;
            auto last = Clock::now();
            while (!engine::Application::quitRequested) {
                platform->PollEvents(world);
                auto now = Clock::now();
                float dt = std::chrono::duration<float>(now - last).count();
                last = now;
                world.Step(dt);
                platform->RenderFrame(world);
                platform->WaitForNextFrame();
            }
        };

        if (opt.bot) {
            rc = RunBot(opt, world, *platform, fixedFrame);
        } else if (!opt.script.empty()) {
            engine::automation::DriverHost host;
            host.world = &world;
            host.stepFrame = stepFixed;
            host.frameTime = fixedFrame;
            host.setPaused = setPaused;
            host.quit = [&] {
                engine::Application::Quit();
                quitPath();
            };
            host.screenshot = [&](const std::string& file, std::string& err) {
                if (platform->headless()) {
                    err = "screenshot needs a window (run without --headless)";
                    return false;
                }
                if (!platform->SaveScreenshot(file)) {
                    err = "cannot write " + file;
                    return false;
                }
                return true;
            };
            host.play = [&](std::string& err) {
                if (platform->headless()) {
                    err = "play needs a window (run without --headless)";
                    return false;
                }
                playRealTime();
                return true;
            };
            host.setNetwork = [](bool on) { engine::services::Reachability::SetOverride(on); };
            host.dataDir = dataDir;
            host.saveFilePath = [](const std::string& name) {
                return FilePathContainer::GetSavePathForFileName(name).value_or(FilePathContainer::DataDirectory() + "/" + name);
            };
            host.saveFileNames = FilePathContainer::FileNames();
            using Kind = engine::automation::KnownPref::Kind;
            for (auto& k : PrefKeys::KnownKeys()) {
                bool isFloat = k.kind == engine::storage::PreferenceStore::Kind::Float;
                host.knownPrefs.push_back({std::string(k.key), isFloat ? Kind::Float : Kind::Int,
                                           isFloat ? nlohmann::json(k.defaultValue) : nlohmann::json(static_cast<int>(k.defaultValue))});
            }
            host.player = [&world]() -> engine::GameObject* { return world.FindWithTag("Player"); };
            host.camera = [&world]() -> engine::GameObject* { return world.FindWithTag("MainCamera"); };
            // --- player and input commands (aim, look, teleport, stick, drag, touch, tap, key) ---
            InstallPlayerHooks(host, world);
            // --- end player and input commands ---
            engine::automation::Driver driver(host);
            if (opt.script == "-") {
                rc = driver.Run(std::cin, std::cout);
            } else {
                std::ifstream in(opt.script, std::ios::binary);
                if (!in) {
                    std::cout << "error cannot open script " << opt.script << std::endl;
                    rc = 1;
                } else {
                    rc = driver.Run(in, std::cout);
                }
            }
        } else if (opt.headless) {
            for (long i = 0; (opt.frames < 0 || i < opt.frames) && !engine::Application::quitRequested; ++i) stepFixed();
        } else {
            playRealTime();
        }
        quitPath();
    }
    platform->Shutdown();
    engine::storage::PreferenceStore::SetCurrent(nullptr);
    return rc;
}

}  // namespace petshop
