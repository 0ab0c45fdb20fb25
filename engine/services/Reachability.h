#pragma once
#include <filesystem>
#include <functional>
#include <optional>

namespace engine::services {

class ServiceWorker;

// The machine's network as the OS reports it: reachable when an interface that is up carries a
// default route (IPv4 or IPv6). Read from the kernel's tables, no packet is sent.
bool ReadNetworkState(const std::filesystem::path& procNet = "/proc/net", const std::filesystem::path& sysClassNet = "/sys/class/net");

// The connectivity check, off the frame loop: the tables are read on the service worker and the
// answer reported there. --offline and the driver's `network on|off` override what the OS says.
class Reachability {
public:
    explicit Reachability(ServiceWorker& worker);

    std::filesystem::path procNet = "/proc/net";
    std::filesystem::path sysClassNet = "/sys/class/net";

    void Check(std::function<void(bool osReachable)> done);

    // Frame thread. An override holds until changed; none means the OS decides.
    static void SetOverride(std::optional<bool> reachable);
    static std::optional<bool> Override();
    // What the game is to believe, given what the OS says.
    static bool Resolve(bool osReachable);

private:
    ServiceWorker& worker_;
};

}  // namespace engine::services
