#include "engine/storage/SaveStore.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "engine/storage/AtomicFile.h"

namespace engine::storage {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

struct Record {
    std::string key;
    SaveEntry entry;
};

struct CachedFile {
    bool loaded = false;              // reflects the disk version named by `stamp`
    std::optional<FileStamp> stamp;   // none: there was no file
    bool present = false;             // false also for a bad file that had to stay where it was
    bool dirty = false;               // changed inside a batch and not written yet
    std::vector<Record> records;      // insertion order; files are small, so a linear find is fine
};

struct State {
    std::mutex mutex;
    std::unordered_map<std::string, CachedFile> files;
    std::set<std::string> unwritableFolders;  // reported once each, until a write there succeeds
    int batchDepth = 0;
};

State& TheState() {
    static State state;
    return state;
}

std::string Normalized(const std::string& path) { return fs::path(path).lexically_normal().string(); }

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

bool Parse(const std::string& path, const std::string& bytes, std::vector<Record>& records, std::string& reason) {
    ordered_json doc;
    try {
        doc = ordered_json::parse(bytes);
    } catch (const ordered_json::parse_error& e) {
        reason = std::string("not valid JSON: ") + e.what();
        return false;
    }
    if (!doc.is_object()) {
        reason = "not a JSON object";
        return false;
    }
    const auto format = doc.find("format");
    if (format == doc.end() || *format != SaveStore::kFormat) {
        reason = std::string("no \"format\": \"") + SaveStore::kFormat + "\"";
        return false;
    }
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer()) {
        reason = "no integer \"version\"";
        return false;
    }
    if (*version > SaveStore::kVersion || *version < 1) {
        reason = "unknown version " + version->dump() + " (this game reads version " +
                 std::to_string(SaveStore::kVersion) + ")";
        return false;
    }
    const auto entries = doc.find("entries");
    if (entries == doc.end() || !entries->is_array()) {
        reason = "no \"entries\" list";
        return false;
    }
    records.clear();
    records.reserve(entries->size());
    for (size_t index = 0; index < entries->size(); ++index) {
        ordered_json& item = (*entries)[index];
        const auto key = item.is_object() ? item.find("key") : item.end();
        const auto type = item.is_object() ? item.find("type") : item.end();
        const auto value = item.is_object() ? item.find("value") : item.end();
        if (!item.is_object() || key == item.end() || !key->is_string() || type == item.end() ||
            !type->is_string() || value == item.end()) {
            // One damaged entry costs that entry, not the whole file.
            spdlog::warn("Save file {}: skipping entry {}, which lacks a string key, a string type or a value",
                         path, index);
            continue;
        }
        Record record{key->get<std::string>(), SaveEntry{type->get<std::string>(), std::move(*value)}};
        auto same = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.key == record.key; });
        if (same != records.end()) {
            same->entry = std::move(record.entry);
        } else {
            records.push_back(std::move(record));
        }
    }
    return true;
}

// The cached view of `path`, read again when the file on disk is not the version last seen.
CachedFile& Fetch(State& state, const std::string& path) {
    CachedFile& file = state.files[path];
    if (file.dirty) return file;
    const std::optional<FileStamp> now = AtomicFile::Stamp(path);
    if (file.loaded && file.stamp == now) return file;

    file = CachedFile{};
    file.loaded = true;
    if (!now) return file;

    std::string bytes;
    std::string reason;
    FileStamp stamp;
    if (AtomicFile::Read(path, bytes, stamp, reason) && Parse(path, bytes, file.records, reason)) {
        file.stamp = stamp;
        file.present = true;
        return file;
    }
    file.records.clear();
    std::string error;
    const fs::path aside = AtomicFile::MoveAside(path, error);
    if (aside.empty()) {
        // Remember the bad version so it is not reported again on every call.
        file.stamp = now;
        spdlog::error("Save file {} is unreadable ({}) and {}; treating it as absent", path, reason, error);
    } else {
        spdlog::error("Save file {} is unreadable ({}); moved it aside to {} and carrying on without it", path,
                      reason, aside.string());
    }
    return file;
}

// One entry per line: cheap to produce (no copy of the values into a document) and easy to read.
std::string Serialize(const CachedFile& file) {
    // A string that is not UTF-8 is saved with replacement characters rather than not at all.
    const auto dump = [](const ordered_json& value) {
        return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    };
    std::string bytes = std::string("{\"format\": \"") + SaveStore::kFormat + "\", \"version\": " +
                        std::to_string(SaveStore::kVersion) + ", \"entries\": [";
    const char* separator = "\n";
    for (const Record& record : file.records) {
        bytes += separator;
        bytes += "{\"key\": " + dump(record.key) + ", \"type\": " + dump(record.entry.type) +
                 ", \"value\": " + dump(record.entry.value) + "}";
        separator = ",\n";
    }
    bytes += "\n]}\n";
    return bytes;
}

void Write(State& state, const std::string& path, CachedFile& file) {
    file.dirty = false;
    const std::string bytes = Serialize(file);
    std::string error;
    const std::string folder = FolderOf(path);
    if (AtomicFile::Write(path, bytes, error)) {
        file.stamp = AtomicFile::Stamp(path);
        file.present = true;
        state.unwritableFolders.erase(folder);
        return;
    }
    if (state.unwritableFolders.insert(folder).second) {
        spdlog::error("Cannot write save files in folder {} ({}, saving {}); progress kept there will be lost",
                      folder, error, fs::path(path).filename().string());
    }
    // Forget the unsaved change: what the game reads back is what is really on disk.
    file = CachedFile{};
}

void Commit(State& state, const std::string& path, CachedFile& file) {
    if (state.batchDepth > 0) {
        file.dirty = true;
    } else {
        Write(state, path, file);
    }
}

void Put(CachedFile& file, const std::string& key, const std::string& type, const ordered_json& value) {
    file.present = true;
    for (Record& record : file.records) {
        if (record.key == key) {
            record.entry = SaveEntry{type, value};
            return;
        }
    }
    file.records.push_back(Record{key, SaveEntry{type, value}});
}

const Record* Find(const CachedFile& file, const std::string& key) {
    for (const Record& record : file.records) {
        if (record.key == key) return &record;
    }
    return nullptr;
}

}  // namespace

bool SaveStore::FileExists(const std::string& path) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return Fetch(state, Normalized(path)).present;
}

bool SaveStore::KeyExists(const std::string& path, const std::string& key) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return Find(Fetch(state, Normalized(path)), key) != nullptr;
}

void SaveStore::Save(const std::string& path, const std::string& key, const std::string& type,
                     const ordered_json& value) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    const std::string file = Normalized(path);
    CachedFile& cached = Fetch(state, file);
    Put(cached, key, type, value);
    Commit(state, file, cached);
}

void SaveStore::SaveMany(const std::string& path,
                         const std::vector<std::tuple<std::string, std::string, ordered_json>>& entries) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    const std::string file = Normalized(path);
    CachedFile& cached = Fetch(state, file);
    for (const auto& [key, type, value] : entries) Put(cached, key, type, value);
    Commit(state, file, cached);
}

std::optional<SaveEntry> SaveStore::Load(const std::string& path, const std::string& key) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    const Record* record = Find(Fetch(state, Normalized(path)), key);
    if (!record) return std::nullopt;
    return record->entry;
}

std::vector<std::string> SaveStore::GetKeys(const std::string& path) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    std::vector<std::string> keys;
    for (const Record& record : Fetch(state, Normalized(path)).records) keys.push_back(record.key);
    return keys;
}

void SaveStore::DeleteKey(const std::string& path, const std::string& key) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    const std::string file = Normalized(path);
    CachedFile& cached = Fetch(state, file);
    const auto it = std::find_if(cached.records.begin(), cached.records.end(),
                                 [&](const Record& record) { return record.key == key; });
    if (it == cached.records.end()) return;
    cached.records.erase(it);
    Commit(state, file, cached);
}

ordered_json SaveStore::ReadAll(const std::string& path) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    const CachedFile& cached = Fetch(state, Normalized(path));
    if (!cached.present) return nullptr;
    ordered_json all = ordered_json::object();
    for (const Record& record : cached.records) all[record.key] = record.entry.value;
    return all;
}

void SaveStore::ClearCache() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.files.clear();
    state.unwritableFolders.clear();
}

SaveStore::Batch::Batch() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    ++state.batchDepth;
}

SaveStore::Batch::~Batch() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (--state.batchDepth > 0) return;
    for (auto& [path, file] : state.files) {
        if (file.dirty) Write(state, path, file);
    }
}

}  // namespace engine::storage
