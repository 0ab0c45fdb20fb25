#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/reflect/Reflect.h"
#include "engine/scene/ContentError.h"
#include "engine/scene/Prefab.h"

namespace engine::scene {

// The content folder: data assets (content/assets/<path>.json) and object templates
// (content/templates/<path>.json), loaded on first use and cached, so every user of a path shares
// one object. Paths are given without ".json" ("items/Cat_Food", "crates/Crate_Cat").
class AssetDatabase {
public:
    static AssetDatabase& Get();

    // Changing the root forgets everything loaded from the old one.
    void SetContentRoot(const std::filesystem::path& root);
    std::filesystem::path ContentRoot() const;

    // Null when the file is missing or cannot be read; the file's problems are appended to errors
    // (also on later calls, from the cache).
    std::shared_ptr<Asset> LoadAsset(const std::string& path, std::vector<ContentError>* errors = nullptr);
    template <class T>
    std::shared_ptr<T> Load(const std::string& path) {
        return std::dynamic_pointer_cast<T>(LoadAsset(path));
    }
    std::shared_ptr<Prefab> LoadTemplate(const std::string& path, std::vector<ContentError>* errors = nullptr);

    bool AssetExists(const std::string& path) const;
    bool TemplateExists(const std::string& path) const;

    // Every "*.json" below content/<kind>/<folder> (kind: "scenes", "templates", "assets"), as paths
    // relative to content/<kind> without ".json", sorted by path.
    std::vector<std::string> List(const std::string& kind, const std::string& folder = {}) const;

    // The file of a content path, and how messages name it ("content/assets/items/Cat_Food.json").
    std::filesystem::path FileOf(const std::string& kind, const std::string& path) const;
    static std::string DisplayName(const std::string& kind, const std::string& path);

    void Clear();

    // "items/Cat_Food.json", "/items/Cat_Food" → "items/Cat_Food"; nothing for empty paths or ones
    // leaving the content folder.
    static std::optional<std::string> Normalize(const std::string& path);
    // Reads and parses a JSON file (comments allowed); problems are named after display.
    static std::optional<reflect::Json> ReadJsonFile(const std::filesystem::path& file, const std::string& display,
                                                     std::vector<ContentError>& errors);
    static std::optional<reflect::Json> ParseJson(const std::string& text, const std::string& display,
                                                  std::vector<ContentError>& errors);

private:
    struct Entry {
        std::shared_ptr<Asset> asset;
        std::vector<ContentError> errors;
    };
    Entry& LoadAssetEntry(const std::string& path);
    Entry& LoadTemplateEntry(const std::string& path);

    mutable std::recursive_mutex mutex_;
    std::filesystem::path root_{PETSHOP_SOURCE_DIR "/content"};
    std::map<std::string, Entry> assets_;
    std::map<std::string, Entry> templates_;
};

}  // namespace engine::scene
