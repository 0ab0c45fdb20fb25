#pragma once
#include <nlohmann/json.hpp>

// Every saved object's state in one document with a stable order, so that two of them (one taken
// before a quit, one after the next start has loaded) can be compared field by field:
//   "files"  every save file as a save made now would leave it: the save event is rehearsed (every
//            live object writes its record) without anything reaching the disk; keys sorted
//   "prefs"  every stored preference, by key
//   "live"   the level records and the price and profit tables the game runs on
class SaveState {
public:
    SaveState() = delete;
    using Json = nlohmann::ordered_json;

    static Json Canonical();
};
