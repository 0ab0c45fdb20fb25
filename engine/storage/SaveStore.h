#pragma once
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::storage {

struct SaveEntry {
    std::string type;  // the caller's type name: "int", "ShopLevel", ...
    nlohmann::ordered_json value;
};

// The save store: one small JSON document per file path,
//   {"format": "petshop-save", "version": 1, "entries": [{"key": K, "type": T, "value": V}, ...]}
// with entries in insertion order (replacing a key keeps its place). Every change replaces the file
// atomically. A file that is not such a document (a number no double holds and nesting too deep
// included) is moved aside as "<file>.corrupt-<YYYYmmdd-HHMMSS>", logged, and from then on counts as
// absent. A file that cannot be written is logged once per folder; the game carries on either way.
// Parsed files are cached and re-read when the file changes on disk.
class SaveStore {
public:
    static constexpr const char* kFormat = "petshop-save";
    static constexpr int kVersion = 1;

    static bool FileExists(const std::string& path);
    static bool KeyExists(const std::string& path, const std::string& key);
    // Creates the file and its folders as needed.
    static void Save(const std::string& path, const std::string& key, const std::string& type,
                     const nlohmann::ordered_json& value);
    // Several keys (key, type, value) with one file replacement.
    static void SaveMany(const std::string& path,
                         const std::vector<std::tuple<std::string, std::string, nlohmann::ordered_json>>& entries);
    static std::optional<SaveEntry> Load(const std::string& path, const std::string& key);
    static std::vector<std::string> GetKeys(const std::string& path);  // insertion order
    static void DeleteKey(const std::string& path, const std::string& key);
    // {key: value, ...} in order, or null when the file is absent.
    static nlohmann::ordered_json ReadAll(const std::string& path);
    // Forgets every parsed file (and which folders were reported unwritable or settled after a crash).
    static void ClearCache();
    // Off when the caller knows the data folder cannot be written and has said so: saves are then
    // dropped without a word, and reads still serve what is on disk.
    static void SetWritable(bool writable);

    // While a Batch lives, changes collect in memory and each changed file is written once when the
    // outermost Batch ends: the pause burst, where every live object saves its own record, costs one
    // replacement per file instead of one per record. Reads inside the batch see the changes. The files
    // a batch changed are committed together: after a crash at any moment the next start reads every
    // one of them old or every one of them new (staged files, then one commit record, rolled forward
    // or back before a folder's files are read).
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };
};

}  // namespace engine::storage
