/*
 * Builds one JSON document of the game's state: the save files as a save made now would leave
 * them, the stored preferences and a few live values. Canonical raises the save event inside a
 * rehearsal and reads the files back while it lasts, then adds the other two parts. Small helpers
 * sort the unordered tables, and a codec that only writes hands the finished document to
 * reflection unchanged.
 */
#include "game/save/SaveState.h"

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/reflect/Reflect.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveRehearsal.h"
#include "engine/storage/SaveStore.h"
#include "game/model/MyHelper.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"
#include "game/store/CartItemSpawner.h"

using engine::storage::PreferenceStore;
using engine::storage::SaveStore;

namespace {

// The JSON type keeps insertion order, so the keys pass through a std::map first and come out in
// string order: "10" goes before "9". Only the top level is sorted; nested objects keep the order
// they were read in. Content that is not an object gives null, which stays distinct from an empty
// object.
SaveState::Json SortedFile(const std::string& path) {
    const SaveState::Json all = SaveStore::ReadAll(path);
    if (!all.is_object()) return nullptr;
    std::map<std::string, SaveState::Json> sorted;
    for (const auto& [key, value] : all.items()) sorted.emplace(key, value);
    SaveState::Json out = SaveState::Json::object();
    for (auto& [key, value] : sorted) out[key] = std::move(value);
    return out;
}

SaveState::Json PrefValue(const PreferenceStore::Value& v) {
    switch (v.kind) {
        case PreferenceStore::Kind::Int: return v.i;
        case PreferenceStore::Kind::Float: return v.f;
        case PreferenceStore::Kind::String: return v.s;
    }
    return nullptr;
}

// An unordered_map with equal contents can iterate in a different order in another run, hence the
// copy into a std::map.
template <class K, class V>
SaveState::Json SortedTable(const std::unordered_map<K, V>& table) {
    const std::map<K, V> sorted(table.begin(), table.end());
    SaveState::Json out = SaveState::Json::object();
    for (const auto& [key, value] : sorted) out[key] = value;
    return out;
}

// The document travels through the driver as it is, not as a reflected record.
struct StateDocument {
    SaveState::Json json;
};

StateDocument CanonicalDocument() { return {SaveState::Canonical()}; }

}  // namespace

template <>
struct engine::reflect::Codec<StateDocument> {
    static Json Write(const StateDocument& v) { return v.json; }
    static bool Read(StateDocument&, const Json&, Context& ctx) {
        ctx.Error("the saved state is read only");
        return false;
    }
};

SaveState::Json SaveState::Canonical() {
    Json doc = Json::object();
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : FilePathContainer::FileNames())
        files.emplace_back(name, *FilePathContainer::GetSavePathForFileName(name));
    files.emplace_back("PendingDelivery", CartItemSpawner::PendingDeliveryPath());
    {
        engine::storage::SaveRehearsal rehearsal;
        // The listeners write their records here, so the event has to come before the reads below,
        // and both have to stay in this block while the rehearsal object is alive.
        if (!SaveDataHandler::a_OnSaveGameData.empty()) SaveDataHandler::a_OnSaveGameData.Raise();
        Json saved = Json::object();
        for (const auto& [name, path] : files) saved[name] = SortedFile(path);
        doc["files"] = std::move(saved);
    }
    Json prefs = Json::object();
    // Without a current store, prefs stays an empty object rather than null.
    if (PreferenceStore* store = PreferenceStore::Current())
        for (const auto& [key, value] : store->All()) prefs[key] = PrefValue(value);
    doc["prefs"] = std::move(prefs);

    Json live = Json::object();
    live["shopLevel"] = DataHandler::_shopLevel ? SaveIO::Encode(*DataHandler::_shopLevel) : Json(nullptr);
    live["licenseLevel"] = DataHandler::licenseLevel;
    live["sectionLevel"] = DataHandler::sectionLevel;
    live["aquariumLevel"] = DataHandler::aquariumLevel;
    live["prices"] = SortedTable(MyHelper::PriceDictionary);
    live["profits"] = SortedTable(MyHelper::ProfitDictionary);
    doc["live"] = std::move(live);
    return doc;
}

// A type of its own, so that the driver can call it at any time, the loading screen included.
PETSHOP_REFLECT(SaveState) { t.StaticOp("Canonical", +[] { return CanonicalDocument(); }); }
