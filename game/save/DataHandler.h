#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "game/model/GlobalClasses.h"

// The process-wide level records: shop level, licences, store sections, aquarium and the day clock.
// Placed once in the scene; when enabled it loads whatever has been saved, so the managers that start
// later see the loaded records. A record that was never saved keeps its current value.
class DataHandler : public engine::Behaviour {
public:
    static inline const std::string _shopLevelKey = "SHOPLEVEL_";
    static inline std::shared_ptr<ShopLevel> _shopLevel;  // empty: no record yet
    static inline const std::string _licenseLevelKey = "LICENSELEVELKEY_";
    static inline int licenseLevel = 0;
    static inline const std::string _sectionLevel = "SECTIONLEVEL_";
    static inline int sectionLevel = 0;
    static inline const std::string _aquariumLevelKey = "AQUARIUMLEVELKEY_";
    static inline int aquariumLevel = 0;
    static inline const std::string _dayTimeKey = "DayTimeKey";
    static inline std::shared_ptr<DayTime> _dayTime;  // empty: no record yet

    void OnEnable() override;

    // Saves the record and makes it the current one (shared, so later changes by the caller show).
    static void SaveStoreLevelToJSON(std::shared_ptr<ShopLevel> value);
    static void SaveStoreLevelToJSON(const ShopLevel& value);
    static void SaveLicenseLevelToJSON(int value);
    static void SaveSectionLevelToJSON(int value);
    static void SaveAquariumLevelToJSON(int value);
    // Saves the clock; the current record stays as it is.
    static void SaveDayTimeToJSON(const DayTime& value);

    // The load step, as run when enabled.
    static void LoadLevelRecords();
    // Back to the first-use state, for unit tests only.
    static void ResetForTests();

private:
    static bool CheckFileAndKeyForShopLevel();
    static bool CheckFileAndKeyForLicenseLevel();
    static bool CheckFileAndKeyForSectionLevel();
    static bool CheckFileAndKeyForAquariumLevel();
    static bool CheckFileAndKeyForDayTime();
    // Where the shop level is read from: the current path, else the path older versions used.
    static std::string ShopLevelReadPath();
};
