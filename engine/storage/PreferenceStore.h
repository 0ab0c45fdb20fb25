#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::storage {

// The preference store: typed int / float / string values in one SQLite database, written through at
// once. Reads are served from memory (the whole store is loaded when it opens); every set or delete is
// its own committed transaction before the call returns. Not thread-safe: used from the frame loop.
class PreferenceStore {
public:
    enum class Kind { Int, Float, String };
    struct Value {
        Kind kind = Kind::Int;
        int i = 0;
        float f = 0;
        std::string s;
    };

    // ReadOnly: the caller knows the folder cannot be written (and has said so in the log).
    enum class Access { ReadWrite, ReadOnly };

    // Creates the folder and the database as needed. A database that cannot be opened or is not a
    // valid one is moved aside as "<name>.corrupt-<timestamp>", logged, and recreated. In a folder that
    // cannot be written (or with Access::ReadOnly) the database is only read: the saved values are
    // served, and sets change them in memory for this session only. When no database can be had at
    // all, the store logs it and keeps values in memory.
    explicit PreferenceStore(const std::filesystem::path& dbFile, Access access = Access::ReadWrite);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    bool HasKey(const std::string& key) const;
    std::optional<Value> Get(const std::string& key) const;
    // A value stored under another kind reads as the default.
    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;

    void SetInt(const std::string& key, int v);
    void SetFloat(const std::string& key, float v);  // round-trips bit for bit
    void SetString(const std::string& key, const std::string& v);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Every stored key, sorted by key.
    std::vector<std::pair<std::string, Value>> All() const;
    const std::filesystem::path& Path() const;
    // False when sets are kept in memory only (read-only, or no database at all).
    bool IsPersistent() const;
    // True when the values come from a database that is only read.
    bool IsReadOnly() const;

    // Process-wide current store used by game code (set by the app at boot; tests set their own).
    static PreferenceStore* Current();
    static void SetCurrent(PreferenceStore*);

private:
    struct OpenFailure;
    void Open();
    void OpenReadOnly(bool announce);
    void OpenDatabase(const std::string& file, bool readOnly = false);
    void Close();
    void Store(const std::string& key, const Value& value);
    void Execute(sqlite3_stmt* statement, const char* what, const std::string& key);

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    Access access_;
    bool persistent_ = false;
    bool readOnly_ = false;
    bool writeFailing_ = false;  // logs a failing disk once, not on every set
    std::map<std::string, Value> values_;
};

}  // namespace engine::storage
