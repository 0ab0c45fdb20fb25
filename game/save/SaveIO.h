#pragma once
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/SaveStore.h"
#include "game/model/GlobalClasses.h"
#include "game/model/ItemScriptable.h"

// Saved records to and from the save store, with the checks a loaded value must pass before use.
//
// Format of a value in a save file (stable; older files must keep loading):
//   int        a JSON integer, entry type "int"
//   ShelfData  {"shelfID": int, "totalItems": int, "_position": {"x","y","z"},
//               "_rotation": {"x","y","z","w"}, "_itemType": int}, entry type "ShelfData"
//   CrateData  {"crateID": int, "totalItems": int, "_position": {"x","y","z"}, "_itemType": int}
//   ShelfBoxData {"_itemType": int, "uniqueID": int}
//   ItemScriptable  every field of the item definition, in declaration order ("itemID" first)
//   ShopLevel  {"shopLevel", "sliderMaxVal", "sliderCurrVal", "totalCustomersToDeal", "customersDealt"}
//   DayTime    {"day", "minutes", "seconds", "timeCounter"}
// Floats are written in their shortest form that reads back to the same float. An item type is its
// numeric value (its name is also accepted when reading a hand-edited file).
//
// Checks on load: a missing or mistyped field, an item type outside 0..33 or a number that is not
// finite makes the record unusable: it is skipped and logged with its file and key. A negative count
// is clamped to 0, a clock field outside its range (hour 0..23, minute 0..59, minutes since midnight
// 0..1440, day 0..kMaxDay) is clamped into it and a rotation that is not of unit length is
// normalised, also logged.
class SaveIO {
public:
    SaveIO() = delete;
    using Json = nlohmann::ordered_json;

    // Far beyond any real play; keeps the next day's +1 away from overflow.
    static constexpr int kMaxDay = 999999;

    // The save burst of a pause: while one lives, saves collect in memory and each changed file is
    // replaced once, atomically and flushed, when the outermost burst ends.
    using Burst = engine::storage::SaveStore::Batch;

    // What checking a loaded value found: a fault makes it unusable; repairs were applied to it.
    struct Findings {
        std::string fault;
        std::vector<std::string> repairs;
    };

    static const char* TypeName(const int*) { return "int"; }
    static const char* TypeName(const ShelfData*) { return "ShelfData"; }
    static const char* TypeName(const CrateData*) { return "CrateData"; }
    static const char* TypeName(const ShelfBoxData*) { return "ShelfBoxData"; }
    static const char* TypeName(const ItemScriptable*) { return "ItemScriptable"; }
    static const char* TypeName(const ShopLevel*) { return "ShopLevel"; }
    static const char* TypeName(const DayTime*) { return "DayTime"; }

    static Json Encode(int value);
    static Json Encode(const ShelfData& value);
    static Json Encode(const CrateData& value);
    static Json Encode(const ShelfBoxData& value);
    static Json Encode(const ItemScriptable& value);
    static Json Encode(const ShopLevel& value);
    static Json Encode(const DayTime& value);

    // True when `out` may be used (possibly after repairs); `out` is untouched on a fault.
    static bool Decode(const Json& j, int& out, Findings& findings);
    static bool Decode(const Json& j, ShelfData& out, Findings& findings);
    static bool Decode(const Json& j, CrateData& out, Findings& findings);
    static bool Decode(const Json& j, ShelfBoxData& out, Findings& findings);
    static bool Decode(const Json& j, ItemScriptable& out, Findings& findings);
    static bool Decode(const Json& j, ShopLevel& out, Findings& findings);
    static bool Decode(const Json& j, DayTime& out, Findings& findings);

    template <class T>
    static void SaveRecord(const std::string& path, const std::string& key, const T& value) {
        engine::storage::SaveStore::Save(path, key, TypeName(static_cast<const T*>(nullptr)), Encode(value));
    }

    // Several records of one file with a single replacement of it.
    template <class T>
    static void SaveRecords(const std::string& path, const std::vector<std::pair<std::string, T>>& records) {
        std::vector<std::tuple<std::string, std::string, Json>> entries;
        entries.reserve(records.size());
        for (const auto& [key, value] : records)
            entries.emplace_back(key, TypeName(static_cast<const T*>(nullptr)), Encode(value));
        engine::storage::SaveStore::SaveMany(path, entries);
    }

    // The checked record under `key`, or nothing when the file or key is absent or the record unusable.
    template <class T>
    static std::optional<T> LoadRecord(const std::string& path, const std::string& key) {
        std::optional<engine::storage::SaveEntry> entry = engine::storage::SaveStore::Load(path, key);
        if (!entry) return std::nullopt;
        T value{};
        if (!Check(path, key, *entry, value)) return std::nullopt;
        return value;
    }

    // Every usable record of a file, in the file's key order; unusable ones are skipped.
    template <class T>
    static std::vector<std::pair<std::string, T>> LoadAllRecords(const std::string& path) {
        std::vector<std::pair<std::string, T>> out;
        for (const std::string& key : engine::storage::SaveStore::GetKeys(path)) {
            std::optional<engine::storage::SaveEntry> entry = engine::storage::SaveStore::Load(path, key);
            T value{};
            if (entry && Check(path, key, *entry, value)) out.emplace_back(key, std::move(value));
        }
        return out;
    }

private:
    template <class T>
    static bool Check(const std::string& path, const std::string& key, const engine::storage::SaveEntry& entry,
                      T& out) {
        const char* want = TypeName(static_cast<const T*>(nullptr));
        Findings findings;
        if (entry.type != want) {
            findings.fault = "saved as \"" + entry.type + "\", expected \"" + want + "\"";
        } else {
            Decode(entry.value, out, findings);
        }
        Report(path, key, want, findings);
        return findings.fault.empty();
    }
    static void Report(const std::string& path, const std::string& key, const char* type, const Findings& findings);
};
