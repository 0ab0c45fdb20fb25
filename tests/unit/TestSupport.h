#pragma once
// Pieces several unit tests share: a scratch folder, a log they can read back, and the start and end
// of a game-component fixture.
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "game/model/GameLayers.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"

// A fresh folder under the system's temporary directory, removed with its contents at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// While alive, the default logger writes into a ring buffer (lines formatted by `pattern`).
class CapturedLog {
public:
    explicit CapturedLog(const std::string& pattern = "%v")
        : previous_(spdlog::default_logger()), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        sink_->set_pattern(pattern);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Lines containing every one of `parts`.
    int Count(std::initializer_list<std::string> parts) const {
        int count = 0;
        for (const std::string& line : sink_->last_formatted()) {
            bool all = true;
            for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
            count += all;
        }
        return count;
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// A game-component fixture starts here: its own preference store and save folder in `dir`, the
// shipped content, the game's physics layers, clean global state and a reset clock.
inline std::unique_ptr<engine::storage::PreferenceStore> StartGameSandbox(const std::filesystem::path& dir) {
    auto prefs = std::make_unique<engine::storage::PreferenceStore>(dir / "prefs.db");
    engine::storage::PreferenceStore::SetCurrent(prefs.get());
    FilePathContainer::SetDataDirectory(dir);
    engine::storage::SaveStore::ClearCache();
    engine::scene::AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
    engine::Physics::ResetSettings();
    GameLayers::Install();
    MyHelper::ResetForTests();
    engine::Time::Reset();
    return prefs;
}

// ... and ends here, once its world is gone.
inline void EndGameSandbox(std::unique_ptr<engine::storage::PreferenceStore>& prefs) {
    MyHelper::ResetForTests();
    engine::Physics::ResetSettings();
    GameLayers::Install();
    engine::storage::PreferenceStore::SetCurrent(nullptr);
    prefs.reset();
    engine::storage::SaveStore::ClearCache();
}
