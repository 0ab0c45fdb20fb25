/*
 * Builds the path of every save file from one data directory and a fixed file name. The directory
 * is looked up again on each call, so a change made through SetDataDirectory applies to the next
 * path requested. A table pairs each file name with its path function and serves both the list of
 * names and the lookup by name.
 */
#include "game/save/FilePathContainer.h"

#include <array>
#include <utility>

#include <spdlog/spdlog.h>

#include "engine/core/Application.h"

namespace {

// Empty means not set, which sends DataDirectory to its fallbacks.
std::string g_dataDirectory;

// "/data/" and "/data" name the same folder; keep one spelling so every path is built alike.
std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // A lone "/" survives because the loop stops at one character, "/data//" becomes "/data", and
    // an empty string stays empty, which DataDirectory relies on.
    return dir;
}

std::string PathFor(const std::string& fileName) { return FilePathContainer::DataDirectory() + "/" + fileName; }

}  // namespace

// Passing an empty path returns to the unset state, so the persistent data path is used again.
void FilePathContainer::SetDataDirectory(const std::filesystem::path& dir) {
    g_dataDirectory = WithoutTrailingSlash(dir.string());
}

std::string FilePathContainer::DataDirectory() {
    if (!g_dataDirectory.empty()) return g_dataDirectory;
    std::string fallback = WithoutTrailingSlash(engine::Application::persistentDataPath.string());
    if (fallback.empty()) {
        // The error is logged once per process, though "." is returned each time, giving paths
        // such as "./ShopLevel". The fallback is not stored, so a directory set later still takes
        // over.
        static bool reported = false;
        if (!reported) spdlog::error("save: save files were used before the data directory was set; using the working directory");
        reported = true;
        fallback = ".";
    }
    return fallback;
}

std::string FilePathContainer::GetSavePathForShelfPrices() { return PathFor(shelfPricesFileName); }
std::string FilePathContainer::GetSavePathForShelfData() { return PathFor(shelfDataFileName); }
std::string FilePathContainer::GetSavePathForCrateData() { return PathFor(crateDataFileName); }
std::string FilePathContainer::GetSavePathForCratePool() { return PathFor(cratePoolFileName); }
std::string FilePathContainer::GetSavePathForShelfPool() { return PathFor(shelfPoolFileName); }
std::string FilePathContainer::GetSavePathForShelfBox() { return PathFor(shelfboxFileName); }
std::string FilePathContainer::GetSavePathForShopLevel() { return PathFor(shopLevelFileName); }
std::string FilePathContainer::GetSavePathForLicenseLevel() { return PathFor(licenseLevelFileName); }
std::string FilePathContainer::GetSavePathForSectionLevel() { return PathFor(sectionLevelFileName); }
std::string FilePathContainer::GetSavePathForAquariumLevel() { return PathFor(aquariumLevelFileName); }
std::string FilePathContainer::GetSavePathForDayTime() { return PathFor(dayTimeFileName); }

// The space before the slash is part of the old folder's name: "/data" gives "/data /ShopLevel".
// This path is not in the table below, so GetSavePathForFileName does not return it.
std::string FilePathContainer::GetLegacySavePathForShopLevel() { return DataDirectory() + " /" + shopLevelFileName; }

namespace {

using PathOperation = std::string (*)();

// Rows hold function pointers rather than finished paths, so the table stays right when the
// directory changes. The array size must equal the number of rows: one row too few would leave
// null pointers that FileNames dereferences.
const std::array<std::pair<const std::string*, PathOperation>, 11>& Files() {
    static const std::array<std::pair<const std::string*, PathOperation>, 11> files{{
        {&FilePathContainer::shelfPricesFileName, &FilePathContainer::GetSavePathForShelfPrices},
        {&FilePathContainer::shelfDataFileName, &FilePathContainer::GetSavePathForShelfData},
        {&FilePathContainer::crateDataFileName, &FilePathContainer::GetSavePathForCrateData},
        {&FilePathContainer::cratePoolFileName, &FilePathContainer::GetSavePathForCratePool},
        {&FilePathContainer::shelfPoolFileName, &FilePathContainer::GetSavePathForShelfPool},
        {&FilePathContainer::shelfboxFileName, &FilePathContainer::GetSavePathForShelfBox},
        {&FilePathContainer::shopLevelFileName, &FilePathContainer::GetSavePathForShopLevel},
        {&FilePathContainer::licenseLevelFileName, &FilePathContainer::GetSavePathForLicenseLevel},
        {&FilePathContainer::sectionLevelFileName, &FilePathContainer::GetSavePathForSectionLevel},
        {&FilePathContainer::aquariumLevelFileName, &FilePathContainer::GetSavePathForAquariumLevel},
        {&FilePathContainer::dayTimeFileName, &FilePathContainer::GetSavePathForDayTime},
    }};
    return files;
}

}  // namespace

const std::vector<std::string>& FilePathContainer::FileNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, path] : Files()) out.push_back(*name);
        return out;
    }();
    return names;
}

// The match is exact and case-sensitive: "ShelfBox" finds its path, "shelfbox" gives nothing.
std::optional<std::string> FilePathContainer::GetSavePathForFileName(const std::string& fileName) {
    for (const auto& [name, path] : Files())
        if (*name == fileName) return path();
    return std::nullopt;
}
