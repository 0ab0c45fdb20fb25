#include "engine/storage/SaveStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "engine/core/JsonRead.h"
#include "engine/storage/AtomicFile.h"
#include "engine/storage/SaveRehearsal.h"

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
    std::set<std::string> recoveredFolders;   // folders whose interrupted commits have been settled
    // A committed file that could not be renamed into place (a read-only folder): read from here.
    std::map<std::string, std::string> stagedInstead;
    bool writable = true;
    int batchDepth = 0;
    // The cache as it was when a rehearsal began; put back when it ends.
    std::optional<std::unordered_map<std::string, CachedFile>> beforeRehearsal;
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
    std::string why;
    std::optional<ordered_json> parsed = ReadJson<ordered_json>(bytes, &why);
    if (!parsed) {
        reason = "not valid JSON: " + why;
        return false;
    }
    ordered_json& doc = *parsed;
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
            spdlog::warn("SaveStore: entry {} of save file {} lacks a string key, a string type or a value; "
                         "skipping that entry",
                         index, path);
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

// ---- commits of several files ----------------------------------------------------------------------
//
// A batch that changed several files is committed as one, so that a crash leaves either every old file
// or every new one. For batch B ("<pid>-<n>") with home folder H (the first of its folders by name):
//   1. each new file is written and fsynced as "<name>.staged-B" next to the file it replaces;
//   2. each other folder G gets "save-commit-B.link", naming H's commit record (a start that reads G
//      first must learn of a commit made in H);
//   3. the folders are fsynced;
//   4. the commit record "save-commit-B" (the staged and target names, relative to H) is written
//      atomically into H: this rename is the commit point;
//   5. every staged file is renamed over its target and the folders are fsynced;
//   6. the links are removed, then the commit record.
// Before any file of a folder is read, the folder is settled: a commit record there, or one a link
// there names, is rolled forward (steps 5 and 6 again; a staged file already renamed is simply
// gone); staged files and links of a writer that died before its commit point are removed, so the
// old files stand.

constexpr const char* kCommitPrefix = "save-commit-";
constexpr const char* kLinkSuffix = ".link";
constexpr const char* kStagedMarker = ".staged-";

fs::path Absolute(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    fs::path normal = (ec ? path : absolute).lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();  // "/a/b/." is "/a/b"
}

// B begins with the pid of the process that wrote it.
bool WriterGone(const std::string& batch) { return AtomicFile::ProcessGone(std::strtol(batch.c_str(), nullptr, 10)); }

// "save-commit-B" -> B; empty for any other name (their temporaries included).
std::string BatchOfRecord(const std::string& name) {
    if (name.rfind(kCommitPrefix, 0) != 0) return {};
    const std::string batch = name.substr(std::strlen(kCommitPrefix));
    if (batch.empty() || batch.find_first_not_of("0123456789-") != std::string::npos) return {};
    return batch;
}

std::string BatchOfLink(const std::string& name) {
    const size_t suffix = std::strlen(kLinkSuffix);
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kLinkSuffix) != 0) return {};
    return BatchOfRecord(name.substr(0, name.size() - suffix));
}

std::string BatchOfStaged(const std::string& name) {
    const size_t at = name.rfind(kStagedMarker);
    if (at == std::string::npos || at == 0) return {};
    const std::string batch = name.substr(at + std::strlen(kStagedMarker));
    if (batch.empty() || batch.find_first_not_of("0123456789-") != std::string::npos) return {};
    return batch;
}

std::optional<ordered_json> ReadSmallJson(const fs::path& file, std::string& why) {
    std::string bytes;
    FileStamp stamp;
    if (!AtomicFile::Read(file, bytes, stamp, why)) return std::nullopt;
    return ReadJson<ordered_json>(bytes, &why);
}

// Finishes the commit whose record is `record` (in its home folder). True when nothing of it is left.
bool RollForward(State& state, const fs::path& record) {
    const fs::path home = record.parent_path();
    const std::string batch = BatchOfRecord(record.filename().string());
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(record, ec))) return true;  // finished meanwhile
    std::string why;
    const std::optional<ordered_json> doc = ReadSmallJson(record, why);
    const ordered_json* files = doc && doc->is_object() && doc->contains("files") ? &(*doc)["files"] : nullptr;
    if (!files || !files->is_array()) {
        // Written by an atomic replace, so this is damage from outside: nothing can be rolled forward.
        spdlog::error("SaveStore: commit record {} is unreadable ({}); leaving the save files as they are",
                      record.string(), why.empty() ? "no list of files" : why);
        std::string error;
        AtomicFile::MoveAside(record, error);
        return false;
    }
    std::set<fs::path> folders{home};
    bool complete = true;
    for (const ordered_json& entry : *files) {
        if (!entry.is_object() || !entry.contains("target") || !entry.contains("staged") ||
            !entry["target"].is_string() || !entry["staged"].is_string()) {
            continue;
        }
        const fs::path target = (home / entry["target"].get<std::string>()).lexically_normal();
        const fs::path staged = (home / entry["staged"].get<std::string>()).lexically_normal();
        // Only ever a staged copy beside its own target: a hand-made record renames nothing else.
        if (staged != fs::path(target.string() + kStagedMarker + batch)) continue;
        folders.insert(target.parent_path());
        // A staged file already gone was renamed before the crash (or just now by its live writer).
        if (::rename(staged.c_str(), target.c_str()) != 0 && errno != ENOENT) {
            complete = false;
            state.stagedInstead[target.string()] = staged.string();
            spdlog::error("SaveStore: cannot move the saved {} into place ({}); reading it from {} this session",
                          target.string(), std::strerror(errno), staged.string());
        }
    }
    if (!complete) return false;  // the record stays, so a later start finishes the job
    for (const fs::path& folder : folders) AtomicFile::SyncFolder(folder);
    for (const fs::path& folder : folders) {
        if (folder != home) fs::remove(folder / (kCommitPrefix + batch + kLinkSuffix), ec);
    }
    fs::remove(record, ec);
    return true;
}

// Settles what an interrupted commit left in `folder`; runs once per folder before its files are read.
void Settle(State& state, const std::string& folderAsGiven) {
    if (!state.recoveredFolders.insert(folderAsGiven).second) return;
    const fs::path folder = Absolute(folderAsGiven);
    std::vector<fs::path> records, links, staged;
    std::error_code ec;
    bool removed = false;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!BatchOfRecord(name).empty()) {
            records.push_back(it->path());
        } else if (!BatchOfLink(name).empty()) {
            links.push_back(it->path());
        } else if (!BatchOfStaged(name).empty()) {
            staged.push_back(it->path());
        } else if (const size_t at = name.rfind(".tmp-"); at != std::string::npos &&
                   AtomicFile::ProcessGone(std::strtol(name.c_str() + at + 5, nullptr, 10))) {
            std::error_code removeEc;  // half a replacement of any file, commit records' included
            removed |= fs::remove(it->path(), removeEc);
        }
    }
    if (records.empty() && links.empty() && staged.empty()) {
        if (removed) AtomicFile::SyncFolder(folder);
        return;
    }

    std::set<std::string> settled;  // batches rolled forward or still owned by a live writer
    for (const fs::path& record : records) {
        const std::string batch = BatchOfRecord(record.filename().string());
        settled.insert(batch);
        if (RollForward(state, record)) {
            spdlog::info("SaveStore: a save was interrupted after its commit; finished it from {}", record.string());
        }
    }
    for (const fs::path& link : links) {
        const std::string batch = BatchOfLink(link.filename().string());
        std::string why;
        const std::optional<ordered_json> doc = ReadSmallJson(link, why);
        if (doc && doc->is_object() && doc->contains("record") && (*doc)["record"].is_string()) {
            const fs::path record = (folder / (*doc)["record"].get<std::string>()).lexically_normal();
            // A link names its own batch's commit record and nothing else: rolling forward sets an
            // unreadable record aside, and a damaged link must not move an unrelated file.
            const bool ownRecord = record.filename() == kCommitPrefix + batch;
            if (!ownRecord) {
                spdlog::warn("SaveStore: commit link {} names {}, not its own commit record; ignoring the link",
                             link.string(), record.string());
            }
            if (ownRecord && fs::exists(fs::symlink_status(record, ec))) {
                settled.insert(batch);
                if (RollForward(state, record)) {
                    spdlog::info("SaveStore: a save was interrupted after its commit; finished it from {}",
                                 record.string());
                }
                continue;
            }
        }
        if (!WriterGone(batch)) {
            settled.insert(batch);
            continue;
        }
        fs::remove(link, ec);  // that batch never reached its commit point
    }
    for (const fs::path& file : staged) {
        const std::string batch = BatchOfStaged(file.filename().string());
        if (!settled.contains(batch) && WriterGone(batch)) fs::remove(file, ec);
    }
    AtomicFile::SyncFolder(folder);
}

// The cached view of `path`, read again when the file on disk is not the version last seen.
CachedFile& Fetch(State& state, const std::string& path) {
    CachedFile& file = state.files[path];
    if (file.dirty) return file;
    Settle(state, FolderOf(path));
    std::string source = path;
    if (!state.stagedInstead.empty()) {
        const auto instead = state.stagedInstead.find(Absolute(path).string());
        if (instead != state.stagedInstead.end()) source = instead->second;
    }
    const std::optional<FileStamp> now = AtomicFile::Stamp(source);
    if (file.loaded && file.stamp == now) return file;

    file = CachedFile{};
    file.loaded = true;
    if (!now) return file;

    std::string bytes;
    std::string reason;
    FileStamp stamp;
    if (AtomicFile::Read(source, bytes, stamp, reason) && Parse(path, bytes, file.records, reason)) {
        file.stamp = stamp;
        file.present = true;
        return file;
    }
    file.records.clear();
    std::string error;
    const fs::path aside = AtomicFile::MoveAside(source, error);
    if (aside.empty()) {
        // Remember the bad version so it is not reported again on every call.
        file.stamp = now;
        spdlog::error("SaveStore: save file {} is unreadable ({}) and {}; treating it as absent", path, reason,
                      error);
    } else {
        spdlog::error("SaveStore: save file {} is unreadable ({}); moved it aside to {} and carrying on without it",
                      path, reason, aside.string());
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

void ReportUnwritable(State& state, const std::string& path, const std::string& error) {
    if (state.unwritableFolders.insert(FolderOf(path)).second) {
        spdlog::error("SaveStore: cannot write save files in folder {} ({}, saving {}); progress kept there will "
                      "be lost",
                      FolderOf(path), error, fs::path(path).filename().string());
    }
}

void Written(State& state, const std::string& path, CachedFile& file) {
    file.stamp = AtomicFile::Stamp(path);
    file.present = true;
    state.unwritableFolders.erase(FolderOf(path));
    if (!state.stagedInstead.empty()) state.stagedInstead.erase(Absolute(path).string());
}

void Write(State& state, const std::string& path, CachedFile& file) {
    file.dirty = false;
    std::string error;
    if (state.writable && AtomicFile::Write(path, Serialize(file), error)) {
        Written(state, path, file);
        return;
    }
    if (state.writable) ReportUnwritable(state, path, error);
    // Forget the unsaved change: what the game reads back is what is really on disk.
    file = CachedFile{};
}

// Replaces every changed file of a batch as one commit (see above).
void WriteTogether(State& state, const std::vector<std::string>& paths) {
    static unsigned sequence = 0;
    const std::string batch = std::to_string(::getpid()) + "-" + std::to_string(sequence++);
    const auto forgetAll = [&] {
        for (const std::string& path : paths) state.files[path] = CachedFile{};
    };
    if (!state.writable) return forgetAll();

    std::map<fs::path, std::vector<std::string>> byFolder;  // sorted: the first is the home folder
    for (const std::string& path : paths) byFolder[Absolute(FolderOf(path))].push_back(path);
    const fs::path home = byFolder.begin()->first;
    const fs::path record = home / (kCommitPrefix + batch);

    std::vector<fs::path> written;  // what to take back if the commit point is not reached
    std::string error;
    std::string failedPath;
    ordered_json files = ordered_json::array();
    for (const auto& [folder, inFolder] : byFolder) {
        std::error_code ec;
        if (fs::create_directories(folder, ec)) AtomicFile::SyncFolder(folder.parent_path());
        for (const std::string& path : inFolder) {
            const fs::path target = folder / fs::path(path).filename();
            const fs::path staged = fs::path(target.string() + kStagedMarker + batch);
            if (!failedPath.empty()) break;
            if (!AtomicFile::WriteAndSync(staged, Serialize(state.files[path]), error)) {
                failedPath = path;
                break;
            }
            written.push_back(staged);
            files.push_back({{"target", target.lexically_relative(home).string()},
                             {"staged", staged.lexically_relative(home).string()}});
        }
        if (failedPath.empty() && folder != home) {
            const fs::path link = folder / (kCommitPrefix + batch + kLinkSuffix);
            const ordered_json linkDoc = {{"record", record.lexically_relative(folder).string()}};
            if (AtomicFile::Write(link, linkDoc.dump() + "\n", error)) {
                written.push_back(link);
            } else {
                failedPath = inFolder.front();
            }
        }
    }
    for (const auto& entry : byFolder) AtomicFile::SyncFolder(entry.first);
    const ordered_json recordDoc = {{"format", "petshop-save-commit"}, {"files", files}};
    if (failedPath.empty() && !AtomicFile::Write(record, recordDoc.dump(1) + "\n", error)) failedPath = paths.front();
    if (!failedPath.empty()) {
        std::error_code ec;
        for (const fs::path& file : written) fs::remove(file, ec);
        ReportUnwritable(state, failedPath, error);
        return forgetAll();
    }

    // Committed: from here on a crash is finished by the next start.
    if (RollForward(state, record)) {
        for (const std::string& path : paths) Written(state, path, state.files[path]);
    } else {
        for (const std::string& path : paths) state.files[path].stamp.reset();  // re-read what is there
    }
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
    state.recoveredFolders.clear();
    state.stagedInstead.clear();
}

void SaveStore::SetWritable(bool writable) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.writable = writable;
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
    std::vector<std::string> dirty;
    for (auto& [path, file] : state.files) {
        if (file.dirty) dirty.push_back(path);
    }
    std::sort(dirty.begin(), dirty.end());
    for (const std::string& path : dirty) state.files[path].dirty = false;
    if (dirty.size() == 1) {
        Write(state, dirty.front(), state.files[dirty.front()]);  // one replacement is atomic by itself
    } else if (!dirty.empty()) {
        WriteTogether(state, dirty);
    }
}

SaveRehearsal::SaveRehearsal() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.beforeRehearsal = state.files;
    ++state.batchDepth;  // every change stays in memory, as in a batch
}

SaveRehearsal::~SaveRehearsal() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    --state.batchDepth;
    state.files = std::move(*state.beforeRehearsal);
    state.beforeRehearsal.reset();
}

}  // namespace engine::storage
