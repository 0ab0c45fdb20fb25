/*
 * Replaces, reads, stamps and sets aside whole files through POSIX calls. Write sends the bytes
 * through FinishFile into a temporary beside the target, renames it over the target and then syncs
 * the folder; that order is what keeps a half-written file from appearing under the target's name.
 * The process id inside each temporary's name lets a later Write to the same target tell leftovers
 * from work in progress. Failures come back as a return value, with the text built from errno
 * right after the failing call.
 */
#include "engine/storage/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

namespace engine::storage {

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A bare file name has an empty parent path, which cannot be opened as a folder, so "." stands in
// for it.
fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

std::string TemporaryPrefix(const fs::path& target) { return target.filename().string() + ".tmp-"; }

// Only a writer that no longer runs can have left a temporary behind; one of a live process (another
// instance mid-write) is left alone.
void RemoveStaleTemporaries(const fs::path& folder, const fs::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    std::error_code ec;
    // A folder that cannot be listed ends the loop through `ec`; the cleanup is then skipped and
    // the write goes ahead.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // strtol stops at the dash after the process id: "prefs.tmp-123-4" gives 123. A name
        // without digits there gives 0, which ProcessGone counts as gone, so that file is removed
        // too.
        if (!AtomicFile::ProcessGone(std::strtol(name.c_str() + prefix.size(), nullptr, 10))) continue;
        std::error_code removeEc;
        fs::remove(it->path(), removeEc);
        if (removeEc) {
            spdlog::warn("AtomicFile: cannot remove leftover temporary {} ({}); it stays until the next write",
                         it->path().string(), removeEc.message());
        }
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than offered: if 4 of 10 are taken, the next turn offers the
        // remaining 6.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes, fsyncs and closes `fd`; false with `error` naming the step that failed.
bool FinishFile(int fd, std::string_view bytes, std::string& error) {
    bool ok = WriteAll(fd, bytes);
    if (!ok) error = ErrnoText("cannot write");
    if (ok && ::fsync(fd) != 0) {
        error = ErrnoText("cannot sync");
        ok = false;
    }
    // The descriptor is closed even after a failure, but `ok` keeps a close error from replacing
    // the earlier message.
    if (::close(fd) != 0 && ok) {
        error = ErrnoText("cannot close");
        ok = false;
    }
    return ok;
}

FileStamp StampOf(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

bool AtomicFile::Write(const fs::path& target, std::string_view bytes, std::string& error) {
    const fs::path folder = FolderOf(target);
    std::error_code ec;
    // True means a folder was created, and its own entry lives in the parent, so the parent is
    // synced.
    if (fs::create_directories(folder, ec)) {
        SyncFolder(FolderOf(folder));
    } else if (ec) {
        error = "cannot create the folder: " + ec.message();
        return false;
    }
    RemoveStaleTemporaries(folder, target);

    // Shared by all calls in the process, so two threads writing the same target get different
    // temporaries.
    static std::atomic<unsigned> sequence{0};
    const std::string prefix = TemporaryPrefix(target) + std::to_string(::getpid()) + "-";
    fs::path temporary;
    int fd = -1;
    while (fd < 0) {
        temporary = folder / (prefix + std::to_string(sequence++));
        // O_EXCL refuses a name that exists, and the loop then tries the next number. That can
        // happen when an earlier process had our id, since the cleanup spares files bearing it.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            error = ErrnoText("cannot create a temporary file");
            return false;
        }
    }

    bool ok = FinishFile(fd, bytes, error);
    // FinishFile has already synced the data, so the target's name never moves to contents still
    // waiting to reach the disk. Both paths share a folder, which lets rename swap them in one
    // step.
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = ErrnoText("cannot replace the file");
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new contents are in place; a failed folder sync only weakens durability against power loss.
    if (!SyncFolder(folder)) {
        spdlog::warn("AtomicFile: cannot sync folder {} ({}); the new {} may not survive a power cut",
                     folder.string(), std::strerror(errno), target.filename().string());
    }
    return true;
}

bool AtomicFile::WriteAndSync(const fs::path& file, std::string_view bytes, std::string& error) {
    // O_TRUNC drops the old contents at once, so a later failure leaves the file with whatever was
    // written by then.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = ErrnoText("cannot create a file");
        return false;
    }
    return FinishFile(fd, bytes, error);
}

// A rename or a new file is durable only once the folder holding the entry is synced too.
bool AtomicFile::SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool AtomicFile::ProcessGone(long pid) {
    if (pid == ::getpid()) return false;
    // Signal 0 only probes. Just ESRCH proves the process gone; EPERM means it runs under another
    // user. Ids of 0 or below must not reach kill, where they address process groups.
    return pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

bool AtomicFile::Read(const fs::path& file, std::string& bytes, FileStamp& stamp, std::string& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText("cannot open");
        return false;
    }
    struct stat st {};
    // Asking the descriptor, not the path, ties the stamp to the file being read even if another
    // one is renamed over the path meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = ErrnoText("cannot stat");
    bytes.clear();
    // The size is only a reservation; the loop reads until end of file, whatever the length turns
    // out to be.
    if (ok) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ErrnoText("cannot read");
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // `stamp` is set only on success, while `bytes` may hold a partial read after a failure.
    if (ok) stamp = StampOf(st);
    return ok;
}

std::optional<FileStamp> AtomicFile::Stamp(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return StampOf(st);
}

fs::path AtomicFile::MoveAside(const fs::path& file, std::string& error) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".corrupt-" + stamp;

    for (int counter = 1; counter < 1000; ++counter) {
        // The first try has no number; if that name is taken, the next ones end in "-2", "-3" and
        // so on up to "-999".
        const fs::path aside = counter == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(counter));
        // RENAME_NOREPLACE keeps an earlier set-aside copy from being overwritten.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            SyncFolder(FolderOf(file));
            return aside;
        }
        if (errno == EEXIST) continue;
        if (errno == EINVAL) {  // the file system cannot do RENAME_NOREPLACE: check, then rename
            std::error_code ec;
            // symlink_status does not follow links, so a dangling link also counts as a taken
            // name.
            if (fs::exists(fs::symlink_status(aside, ec))) continue;
            if (::rename(file.c_str(), aside.c_str()) == 0) {
                SyncFolder(FolderOf(file));
                return aside;
            }
        }
        // errno comes from whichever rename failed last; a missing source file ends here too.
        error = ErrnoText("cannot move it aside");
        return {};
    }
    error = "cannot move it aside: too many earlier copies";
    return {};
}

}  // namespace engine::storage
