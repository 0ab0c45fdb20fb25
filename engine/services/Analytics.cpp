/*
 * Records named events as JSON lines in a capped file and in a short in-memory list, and answers a
 * simulated dependency check through the service worker. LogEvent validates the name, checks the
 * opt-out, then calls Append, which opens the file on the first event. Once opening or writing
 * fails, writeFailed_ turns Append into a no-op until SetFile resets it, while the in-memory list
 * goes on filling.
 */
#include "engine/services/Analytics.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "engine/core/Application.h"
#include "engine/services/ServiceWorker.h"
#include "engine/storage/PreferenceStore.h"

namespace engine::services {

namespace {

// The time is cut to whole seconds and the milliseconds are added by hand, padded to three digits:
// 12.007 s past the minute ends in "12.007Z".
std::string UtcNow() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    auto secs = std::chrono::time_point_cast<std::chrono::seconds>(now);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", secs, ms);
}

// The empty check comes first because name[0] is read later. "level_2" passes, "2level" fails on
// its first character and "level-2" in the loop. The casts matter because isalpha and isalnum are
// undefined for negative char values.
void CheckName(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("an event needs a name");
    if (name.size() > 40) throw std::invalid_argument("event name \"" + name + "\" is longer than 40 characters");
    if (!std::isalpha(static_cast<unsigned char>(name[0])))
        throw std::invalid_argument("event name \"" + name + "\" does not start with a letter");
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::invalid_argument("event name \"" + name + "\" holds a character other than letters, digits and _");
}

}  // namespace

Analytics::Analytics(ServiceWorker& worker) : worker_(worker) {}

Analytics::~Analytics() {
    if (fd_ >= 0) close(fd_);
}

void Analytics::CheckDependencies(std::function<void(DependencyStatus)> done) {
    if (!done) return;
    // Copied now, so changing checkResult later does not affect a check already scheduled, and the
    // callback needs no access to this object.
    DependencyStatus result = checkResult;
    worker_.Schedule(worker_.now() + checkSeconds, [done = std::move(done), result] { done(result); });
}

// Without a store, or without a saved choice, events are on.
bool Analytics::Enabled() {
    auto* prefs = engine::storage::PreferenceStore::Current();
    return !prefs || prefs->GetInt(kOptOutKey, 0) == 0;
}

void Analytics::SetEnabled(bool on) {
    if (auto* prefs = engine::storage::PreferenceStore::Current()) prefs->SetInt(kOptOutKey, on ? 0 : 1);
}

void Analytics::SetFile(const std::filesystem::path& path) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    path_ = path;
    opened_ = !path.empty() ? false : true;
    writeFailed_ = false;
    capReported_ = false;
    size_ = 0;
}

void Analytics::LogEvent(const std::string& name) {
    // Runs before the opt-out test, so a bad name throws even when nothing would be recorded.
    CheckName(name);
    if (!Enabled()) return;
    Event e{name, UtcNow()};
    Append(nlohmann::json{{"time", e.time}, {"event", e.name}}.dump() + "\n");
    events_.push_back(std::move(e));
    while (events_.size() > kMemory) events_.pop_front();
}

void Analytics::StopWriting() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    writeFailed_ = true;
}

void Analytics::Append(const std::string& line) {
    if (writeFailed_) return;
    if (!opened_) {
        // Set before the attempt, so a failed open is not repeated for every event.
        opened_ = true;
        if (path_.empty()) {
            if (Application::persistentDataPath.empty()) {
                spdlog::warn("analytics: no data folder; events are kept in memory only");
                writeFailed_ = true;
                return;
            }
            path_ = Application::persistentDataPath / kFileName;
        }
        fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        if (fd_ < 0 || fstat(fd_, &st) != 0) {
            spdlog::warn("analytics: cannot open {}: {}; events are kept in memory only", path_.string(), std::strerror(errno));
            StopWriting();
            return;
        }
        // What earlier runs left in the file counts towards the cap.
        size_ = static_cast<std::size_t>(st.st_size);
    }
    // Lines are written whole or not at all: with a cap of 1000 and 980 bytes used, a 60-byte line
    // is dropped.
    if (size_ + line.size() > fileCapBytes) {
        if (!capReported_)
            spdlog::warn("analytics: {} has reached its {} bytes; further events are kept in memory only", path_.string(),
                         fileCapBytes);
        capReported_ = true;
        return;
    }
    std::size_t done = 0;
    while (done < line.size()) {
        // write may take only part of the line: if 50 of 80 bytes go out, the next pass sends the
        // other 30. A zero result counts as failure, or the loop might never end.
        ssize_t n = write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            spdlog::warn("analytics: cannot write {}: {}; events are kept in memory only", path_.string(),
                         n < 0 ? std::strerror(errno) : "nothing written");
            StopWriting();
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += line.size();
}

}  // namespace engine::services
