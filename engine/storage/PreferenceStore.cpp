#include "engine/storage/PreferenceStore.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

#include <sqlite3.h>
#include <spdlog/spdlog.h>

#include "engine/storage/AtomicFile.h"

namespace engine::storage {

namespace fs = std::filesystem;

struct PreferenceStore::OpenFailure {
    int code;
    std::string reason;
};

namespace {

PreferenceStore* g_current = nullptr;

// `value` has no declared type, so SQLite keeps each value exactly as bound: an int as INTEGER, a string
// as TEXT, and a float as its 32-bit pattern in an INTEGER (a REAL column would store -0.0 as 0).
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

// Errors that mean the file itself is bad, as opposed to the disk being busy or failing right now.
// Opening runs only our own fixed statements, so a plain error there comes from the file too: a
// header naming a schema format SQLite does not know reads as "unsupported file format".
bool IsDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_CANTOPEN ||
           primary == SQLITE_FORMAT || primary == SQLITE_ERROR;
}

fs::path WithSuffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

// An SQLite URI for `file` with `query`; a path may hold '?', '#', '%' or spaces.
std::string FileUri(const fs::path& file, const char* query) {
    std::string uri = "file:";
    for (const unsigned char c : fs::absolute(file).lexically_normal().string()) {
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "?" + query;
}

}  // namespace

PreferenceStore::PreferenceStore(const fs::path& dbFile, Access access) : path_(dbFile), access_(access) { Open(); }

PreferenceStore::~PreferenceStore() {
    if (g_current == this) g_current = nullptr;
    Close();
}

void PreferenceStore::Open() {
    if (access_ == Access::ReadOnly) return OpenReadOnly(false);
    const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
    std::error_code ec;
    // A folder that is there but cannot be written still holds the player's preferences.
    if (fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) != 0) return OpenReadOnly(true);
    fs::create_directories(folder, ec);
    if (ec) {
        spdlog::error("PreferenceStore: cannot create folder {} ({}); preferences will not be kept",
                      folder.string(), ec.message());
        return;
    }
    try {
        OpenDatabase(path_.string());
        return;
    } catch (const OpenFailure& failure) {
        Close();
        values_.clear();
        // A header whose write version is one SQLite does not know makes a file we may write
        // read-only to it.
        const bool refusesWrites = (failure.code & 0xff) == SQLITE_READONLY && ::access(path_.c_str(), W_OK) == 0;
        if (!(IsDamage(failure.code) || refusesWrites) || !fs::exists(fs::symlink_status(path_, ec))) {
            spdlog::error("PreferenceStore: cannot open {} ({}); preferences will not be kept", path_.string(),
                          failure.reason);
            return;
        }
        std::string error;
        const fs::path aside = AtomicFile::MoveAside(path_, error);
        if (aside.empty()) {
            spdlog::error("PreferenceStore: {} is unusable ({}) and {}; preferences will not be kept",
                          path_.string(), failure.reason, error);
            return;
        }
        // The write-ahead log belongs to the damaged database: keep it with the copy, never replay it
        // into the new one. The shared-memory index is rebuilt from the log, so it can go.
        fs::rename(WithSuffix(path_, "-wal"), WithSuffix(aside, "-wal"), ec);
        fs::remove(WithSuffix(path_, "-shm"), ec);
        spdlog::error("PreferenceStore: {} is unusable ({}); moved it aside to {} and started a fresh one",
                      path_.string(), failure.reason, aside.string());
    }
    try {
        OpenDatabase(path_.string());
    } catch (const OpenFailure& failure) {
        Close();
        values_.clear();
        spdlog::error("PreferenceStore: cannot create {} ({}); preferences will not be kept", path_.string(),
                      failure.reason);
    }
}

// Reads the database without writing a byte; nothing is ever moved aside or created.
void PreferenceStore::OpenReadOnly(bool announce) {
    if (announce) {
        spdlog::warn("PreferenceStore: folder of {} cannot be written; reading the saved preferences, changes "
                     "will not be kept",
                     path_.string());
    }
    readOnly_ = true;
    std::error_code ec;
    if (!fs::exists(path_, ec)) return;  // nothing saved yet: the defaults
    // A database in write-ahead-log mode needs its shared-memory file, which a read-only folder may not
    // let SQLite create; read as immutable then (nobody can be writing it: the folder is read-only).
    for (const char* query : {"mode=ro", "immutable=1"}) {
        try {
            OpenDatabase(FileUri(path_, query), true);
            return;
        } catch (const OpenFailure& failure) {
            Close();
            values_.clear();
            if (std::strcmp(query, "immutable=1") == 0) {
                spdlog::error("PreferenceStore: cannot read {} ({}); using the default preferences", path_.string(),
                              failure.reason);
            }
        }
    }
}

void PreferenceStore::OpenDatabase(const std::string& file, bool readOnly) {
    const auto fail = [this](int code, const std::string& what) {
        throw OpenFailure{code, what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code))};
    };
    const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) fail(rc, "cannot open");
    sqlite3_busy_timeout(db_, 2000);

    // Returns the first column of the first row, throwing on any error.
    const auto query = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                if (text) result = reinterpret_cast<const char*>(text);
                code = SQLITE_OK;
            } else if (code == SQLITE_DONE) {
                code = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_OK) fail(code, sql);
        return result;
    };

    // WAL with synchronous=NORMAL: a commit is one append to the log, written to the kernel before the
    // call returns, so it survives the process being killed at any moment; only a power cut can drop the
    // last few commits, and even then the database stays intact. synchronous=FULL would add a disk flush
    // to every set, and the game sets preferences from the frame loop (cash on every sale).
    if (!readOnly && query("PRAGMA journal_mode=WAL") != "wal") {
        spdlog::warn("PreferenceStore: write-ahead logging unavailable for {}; using a rollback journal", file);
    }
    if (!readOnly) query("PRAGMA synchronous=NORMAL");
    if (const std::string check = query("PRAGMA quick_check"); check != "ok") {
        throw OpenFailure{SQLITE_CORRUPT, "integrity check failed: " + check};
    }
    // A header with a write version SQLite does not know opens read-only without an error; every
    // set would then fail later, start after start.
    if (!readOnly && sqlite3_db_readonly(db_, "main") == 1) {
        throw OpenFailure{SQLITE_READONLY, "the file opens read-only"};
    }
    if (!readOnly) {
        query(kSchema);
    } else if (query("SELECT count(*) FROM sqlite_master WHERE name = 'prefs'") == "0") {
        return;  // a database without preferences in it
    }

    const auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        const int code = sqlite3_prepare_v2(db_, sql, -1, statement, nullptr);
        // A prefs table with other columns is not ours to use.
        if (code != SQLITE_OK) {
            throw OpenFailure{SQLITE_CORRUPT, std::string("unexpected layout: ") + sqlite3_errmsg(db_)};
        }
    };
    if (!readOnly) {
        prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", &upsert_);
        prepare("DELETE FROM prefs WHERE key = ?1", &delete_);
        prepare("DELETE FROM prefs", &deleteAll_);
    }

    sqlite3_stmt* select = nullptr;
    prepare("SELECT key, kind, value FROM prefs", &select);
    values_.clear();
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(select, 0)));
        const sqlite3_int64 kind = sqlite3_column_int64(select, 1);
        const int type = sqlite3_column_type(select, 2);
        const sqlite3_int64 number = sqlite3_column_int64(select, 2);
        Value value;
        if (kind == static_cast<int>(Kind::Int) && type == SQLITE_INTEGER &&
            number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
            value.kind = Kind::Int;
            value.i = static_cast<int>(number);
        } else if (kind == static_cast<int>(Kind::Float) && type == SQLITE_INTEGER && number >= 0 &&
                   number <= std::numeric_limits<std::uint32_t>::max()) {
            value.kind = Kind::Float;
            value.f = std::bit_cast<float>(static_cast<std::uint32_t>(number));
        } else if (kind == static_cast<int>(Kind::String) && type == SQLITE_TEXT) {
            value.kind = Kind::String;
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
            value.s.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(select, 2)));
        } else {
            spdlog::warn("PreferenceStore: key '{}' in {} has an invalid value; ignoring it", key, file);
            continue;
        }
        values_.insert_or_assign(std::move(key), std::move(value));
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) fail(rc, "cannot read");
    persistent_ = !readOnly;
    if (readOnly) {
        Close();  // everything is in memory now; holding the file open would gain nothing
        readOnly_ = true;
    }
}

void PreferenceStore::Close() {
    for (sqlite3_stmt** statement : {&upsert_, &delete_, &deleteAll_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    sqlite3_close_v2(db_);  // the last connection also checkpoints the write-ahead log
    db_ = nullptr;
    persistent_ = false;
}

void PreferenceStore::Execute(sqlite3_stmt* statement, const char* what, const std::string& key) {
    if (!statement) return;  // memory only
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) {
        if (!writeFailing_) {
            spdlog::error("PreferenceStore: cannot {} preference '{}' in {} ({}); it is kept in memory only", what,
                          key, path_.string(), sqlite3_errmsg(db_));
        }
        writeFailing_ = true;
    } else if (writeFailing_) {
        spdlog::info("PreferenceStore: {} is written again; preferences are kept once more", path_.string());
        writeFailing_ = false;
    }
}

void PreferenceStore::Store(const std::string& key, const Value& value) {
    values_.insert_or_assign(key, value);
    if (!upsert_) return;
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(upsert_, 2, static_cast<int>(value.kind));
    switch (value.kind) {
        case Kind::Int: sqlite3_bind_int64(upsert_, 3, value.i); break;
        case Kind::Float: sqlite3_bind_int64(upsert_, 3, std::bit_cast<std::uint32_t>(value.f)); break;
        case Kind::String:
            sqlite3_bind_text(upsert_, 3, value.s.data(), static_cast<int>(value.s.size()), SQLITE_TRANSIENT);
            break;
    }
    Execute(upsert_, "store", key);
}

bool PreferenceStore::HasKey(const std::string& key) const { return values_.contains(key); }

std::optional<PreferenceStore::Value> PreferenceStore::Get(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

int PreferenceStore::GetInt(const std::string& key, int def) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->second.kind == Kind::Int ? it->second.i : def;
}

float PreferenceStore::GetFloat(const std::string& key, float def) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->second.kind == Kind::Float ? it->second.f : def;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& def) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->second.kind == Kind::String ? it->second.s : def;
}

void PreferenceStore::SetInt(const std::string& key, int v) { Store(key, Value{Kind::Int, v, 0, {}}); }

void PreferenceStore::SetFloat(const std::string& key, float v) { Store(key, Value{Kind::Float, 0, v, {}}); }

void PreferenceStore::SetString(const std::string& key, const std::string& v) {
    Store(key, Value{Kind::String, 0, 0, v});
}

void PreferenceStore::DeleteKey(const std::string& key) {
    values_.erase(key);
    if (!delete_) return;
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    Execute(delete_, "delete", key);
}

void PreferenceStore::DeleteAll() {
    values_.clear();
    Execute(deleteAll_, "delete", "(all)");
}

std::vector<std::pair<std::string, PreferenceStore::Value>> PreferenceStore::All() const {
    return {values_.begin(), values_.end()};
}

const fs::path& PreferenceStore::Path() const { return path_; }

bool PreferenceStore::IsPersistent() const { return persistent_; }

bool PreferenceStore::IsReadOnly() const { return readOnly_; }

PreferenceStore* PreferenceStore::Current() { return g_current; }

void PreferenceStore::SetCurrent(PreferenceStore* store) { g_current = store; }

}  // namespace engine::storage
