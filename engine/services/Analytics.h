#pragma once
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/reflect/Reflect.h"

namespace engine::services {

class ServiceWorker;

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};

// The analytics SDK stand-in: a dependency check that answers on the service worker, and events by
// name appended to a JSON-lines file in the data folder, one line an event with its time. The file
// is append-only and capped in size; events are also kept in memory (the last kMemory) for tests.
// A file that cannot be written is logged once; events then live in memory only. The player can
// opt out: nothing is recorded then. Logging runs on the frame thread.
class Analytics {
public:
    static constexpr const char* kFileName = "analytics.jsonl";
    static constexpr const char* kOptOutKey = "AnalyticsOptOut";
    static constexpr std::size_t kMemory = 512;

    struct Event {
        std::string name;
        std::string time;  // UTC, ISO 8601 with milliseconds
    };

    explicit Analytics(ServiceWorker& worker);
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    std::size_t fileCapBytes = 1u << 20;
    float checkSeconds = 0.1f;
    // What the dependency check reports; anything else than Available is a fault to test with.
    DependencyStatus checkResult = DependencyStatus::Available;

    void CheckDependencies(std::function<void(DependencyStatus)> done);
    // Throws std::invalid_argument for a name the SDK refuses: empty, longer than 40 characters, or
    // other than letters, digits and '_' starting with a letter.
    void LogEvent(const std::string& name);

    // The opt-out switch, kept in the preference store.
    static bool Enabled();
    static void SetEnabled(bool on);

    const std::deque<Event>& events() const { return events_; }
    // The file in use (empty before the first event or without a data folder).
    const std::filesystem::path& file() const { return path_; }
    // Where events go from now on; the data folder's file by default.
    void SetFile(const std::filesystem::path& path);

private:
    void Append(const std::string& line);
    void StopWriting();

    ServiceWorker& worker_;
    std::deque<Event> events_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool opened_ = false;
    bool writeFailed_ = false;
    bool capReported_ = false;
    std::size_t size_ = 0;
};

}  // namespace engine::services

PETSHOP_ENUM(engine::services::DependencyStatus, {0, "Available"}, {1, "UnavailableDisabled"}, {2, "UnavailableInvalid"},
             {3, "UnavailableMissing"}, {4, "UnavailablePermission"}, {5, "UnavailableUpdaterequired"},
             {6, "UnavailableUpdating"}, {7, "UnavailableOther"});
