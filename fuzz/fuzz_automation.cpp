// The automation driver over any bytes as a script: every line gets its one reply (ok, fail or
// error) and the run ends with status 0 or 1, never a crash. The world is small and fresh for each
// input: a player, a camera and a panel with a text, a button and a slider; every host hook is there,
// answering as a headless run does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "engine/automation/Driver.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneLoader.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "fuzz/FuzzSupport.h"
#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"

namespace fs = std::filesystem;
using engine::automation::DriverHost;
using engine::automation::KnownPref;

namespace {

// A frame of an hour keeps the longest wait (a day of game time) at 24 frames: the fuzzer soon
// finds the longest waits, and a real frame clock would spend its runs stepping the world.
constexpr float kFrameTime = 3600.0f;

const char* const kScene = R"scene({"name": "Fuzz", "objects": [
  {"name": "Player", "tag": "Player", "position": [1, 0, 2], "children": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1.6, 0]}]},
  {"name": "Crate (1)", "position": [3, 0, 3], "children": [{"name": "Lid"}]},
  {"name": "Panel", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
    {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Hello"}]},
    {"name": "Button", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]},
    {"name": "Slider", "active": false, "components": [{"type": "RectTransform"}, {"type": "Slider"}]}]}
]})scene";

std::unique_ptr<engine::storage::PreferenceStore> g_prefs;
std::vector<KnownPref> g_knownPrefs;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    const fs::path data = fuzz::ScratchDir() / "data";
    fs::create_directories(data);
    FilePathContainer::SetDataDirectory(data);
    engine::scene::AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
    g_prefs = std::make_unique<engine::storage::PreferenceStore>(data / "prefs.db");
    engine::storage::PreferenceStore::SetCurrent(g_prefs.get());
    for (const auto& k : PrefKeys::KnownKeys()) {
        const bool isFloat = k.kind == engine::storage::PreferenceStore::Kind::Float;
        g_knownPrefs.push_back({std::string(k.key), isFloat ? KnownPref::Kind::Float : KnownPref::Kind::Int,
                                isFloat ? nlohmann::json(k.defaultValue)
                                        : nlohmann::json(static_cast<int>(k.defaultValue))});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Application::quitRequested = false;
    engine::Application::isPaused = false;
    engine::Time::Reset();
    if (!g_prefs->All().empty()) g_prefs->DeleteAll();
    engine::storage::SaveStore::ClearCache();

    engine::World world;
    engine::World::SetCurrent(&world);
    {
        engine::scene::SceneLoader loader(world);
        static const engine::reflect::Json scene = engine::reflect::Json::parse(kScene);
        loader.BuildScene(scene, "fuzz scene");
        if (!loader.errors.empty()) fuzz::Broken("the fuzz scene itself does not load");
    }

    DriverHost host;
    host.world = &world;
    host.frameTime = kFrameTime;
    host.stepFrame = [&world] { world.Step(1.0f / 60); };
    host.setPaused = [](bool paused) { engine::Application::isPaused = paused; };
    host.quit = [] { engine::Application::Quit(); };
    host.screenshot = [](const std::string&, std::string& err) {
        err = "no window (headless)";
        return false;
    };
    host.play = [](std::string& err) {
        err = "no window (headless)";
        return false;
    };
    host.setNetwork = [](bool on) { engine::Application::internetReachable = on; };
    host.dataDir = FilePathContainer::DataDirectory();
    host.saveFilePath = [](const std::string& name) {
        return FilePathContainer::GetSavePathForFileName(name).value_or(FilePathContainer::DataDirectory() + "/" + name);
    };
    host.saveFileNames = FilePathContainer::FileNames();
    host.knownPrefs = g_knownPrefs;
    host.player = [&world]() -> engine::GameObject* { return world.FindWithTag("Player"); };
    host.camera = [&world]() -> engine::GameObject* { return world.FindWithTag("MainCamera"); };
    host.key = [](const std::string&, int, std::string&) { return true; };
    host.stick = [](float, float, std::string&) { return true; };
    host.drag = [](float, float, std::string&) { return true; };
    host.aim = [](engine::GameObject* target, std::string& err) {
        if (!target) err = "nothing to aim at";
        return target != nullptr;
    };
    host.look = [](float, float, std::string&) { return true; };
    host.teleport = [](glm::vec3, std::string&) { return true; };
    host.touch = [](glm::vec2, std::string&) { return true; };
    host.tap = [](engine::GameObject* target, std::string& err) {
        if (!target) err = "nothing to tap";
        return target != nullptr;
    };

    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream replies;
    int status = 0;
    {
        engine::automation::Driver driver(std::move(host));
        status = driver.Run(script, replies);
    }
    if (status != 0 && status != 1) fuzz::Broken("an exit status other than 0 or 1");
    // One line per reply, each beginning as the contract says.
    std::istringstream lines(replies.str());
    for (std::string line; std::getline(lines, line);) {
        if (line != "ok" && line.rfind("ok ", 0) != 0 && line.rfind("fail ", 0) != 0 && line.rfind("error ", 0) != 0) {
            std::fprintf(stderr, "fuzz: replies were:\n%s", replies.str().c_str());
            fuzz::Broken("a reply that is not ok, fail or error");
        }
    }
    engine::World::SetCurrent(nullptr);
    return 0;
}
