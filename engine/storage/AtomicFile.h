#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::storage {

// What identifies one version of a file on disk: a replaced file has a new inode, an edited one a new
// size or modification time. Lets a cache notice that someone else changed the file.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// File operations shared by the stores: whole-file replacement that a crash cannot tear, and setting
// damaged files aside so the game can start fresh without destroying what was there.
class AtomicFile {
public:
    // Replaces `target` with `bytes`: writes a temporary "<name>.tmp-<pid>-<n>" in the same folder, fsyncs it,
    // renames it over the target and fsyncs the folder, so a reader or a crash at any moment sees the
    // old file or the new one. Creates missing parent folders. Temporaries left by a killed writer are
    // removed on the way. On failure the old file is untouched and `error` says which step failed.
    static bool Write(const std::filesystem::path& target, std::string_view bytes, std::string& error);

    // Writes `bytes` to `file` (created or truncated) and fsyncs it, without renaming anything: the first
    // half of a replacement whose rename is decided elsewhere. The folder must exist and is not synced.
    static bool WriteAndSync(const std::filesystem::path& file, std::string_view bytes, std::string& error);

    // fsyncs a folder, so that the entries created, renamed or removed in it are durable.
    static bool SyncFolder(const std::filesystem::path& folder);

    // True when process `pid` no longer runs, so what it left half-written is nobody's. Our own process
    // counts as running.
    static bool ProcessGone(long pid);

    // Reads a whole file and the stamp of exactly the version read; false (with `error`) when it cannot
    // be opened or read.
    static bool Read(const std::filesystem::path& file, std::string& bytes, FileStamp& stamp, std::string& error);

    // The stamp of the file now, or nothing when there is no file to read at that path.
    static std::optional<FileStamp> Stamp(const std::filesystem::path& file);

    // Renames `file` to "<name>.corrupt-<YYYYmmdd-HHMMSS>" (local time), adding "-2", "-3", ... when that
    // name is taken. Returns the new path, or an empty path (with `error`) when the rename failed.
    static std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error);
};

}  // namespace engine::storage
