#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Names and paths of the save files. Every path is the data directory, "/", then the file name.
//
// The shop-level file once lived at "<data dir> /ShopLevel" (a sibling folder named like the data
// directory plus a trailing space). It now sits beside the others; the old path is still known so
// saves made before the move keep loading (DataHandler falls back to it).
class FilePathContainer {
public:
    FilePathContainer() = delete;

    static inline const std::string shelfPricesFileName = "ShelfPrices";
    static inline const std::string shelfDataFileName = "ShelfData";
    static inline const std::string crateDataFileName = "CrateData";
    static inline const std::string cratePoolFileName = "CratePool";
    static inline const std::string shelfPoolFileName = "ShelfPool";
    static inline const std::string shelfboxFileName = "ShelfBox";
    static inline const std::string shopLevelFileName = "ShopLevel";
    static inline const std::string licenseLevelFileName = "LicenseLevel";
    static inline const std::string sectionLevelFileName = "SectionLevel";
    static inline const std::string aquariumLevelFileName = "AquariumLevel";
    static inline const std::string dayTimeFileName = "DayTime";

    // Set by the app at boot (and by tests). Until then the platform's persistent data path is used.
    static void SetDataDirectory(const std::filesystem::path& dir);
    static std::string DataDirectory();

    static std::string GetSavePathForShelfPrices();
    static std::string GetSavePathForShelfData();
    static std::string GetSavePathForCrateData();
    static std::string GetSavePathForCratePool();
    static std::string GetSavePathForShelfPool();
    static std::string GetSavePathForShelfBox();
    static std::string GetSavePathForShopLevel();
    static std::string GetSavePathForLicenseLevel();
    static std::string GetSavePathForSectionLevel();
    static std::string GetSavePathForAquariumLevel();
    static std::string GetSavePathForDayTime();

    // Where older versions kept the shop level: the data directory, " /", then the file name.
    static std::string GetLegacySavePathForShopLevel();

    // The eleven file names, in the order above.
    static const std::vector<std::string>& FileNames();
    // The path of one of the eleven save files by its file name ("ShelfData"), or nothing.
    static std::optional<std::string> GetSavePathForFileName(const std::string& fileName);
};
