/*
 * Judges whether the machine is online by reading the kernel's route tables and the state files of
 * the interfaces they name. Check runs that reading on the worker and passes on the plain OS
 * result. An override, shared by the whole process, is kept apart from it, and Resolve is where
 * the two are combined.
 */
#include "engine/services/Reachability.h"

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/Application.h"
#include "engine/services/ServiceWorker.h"

namespace engine::services {

namespace fs = std::filesystem;

namespace {

std::optional<bool> g_override;

// A file that is missing or cannot be opened gives an empty word, which InterfaceUp takes as not
// up.
std::string ReadWord(const fs::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// "up", or "unknown" with a carrier: tunnels and point-to-point links report no operstate.
bool InterfaceUp(const fs::path& sysClassNet, const std::string& name) {
    // The name becomes one step of a path, so anything that would lead to another directory is
    // refused. Loopback does not count as a network.
    if (name.empty() || name == "lo" || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    const std::string state = ReadWord(sysClassNet / name / "operstate");
    if (state == "up") return true;
    return state == "unknown" && ReadWord(sysClassNet / name / "carrier") == "1";
}

constexpr unsigned long kRouteUp = 0x1;

bool DefaultRouteV4(const fs::path& procNet, const fs::path& sysClassNet) {
    std::ifstream in(procNet / "route");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        if (!(fields >> iface >> destination >> gateway >> flags)) continue;
        // Flags are written in hex: "0003" gives 3, whose lowest bit is set, so the route is up.
        // Text that is not a number gives 0 and the row is passed over.
        unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == "00000000" && (f & kRouteUp) && InterfaceUp(sysClassNet, iface)) return true;
    }
    return false;
}

bool DefaultRouteV6(const fs::path& procNet, const fs::path& sysClassNet) {
    std::ifstream in(procNet / "ipv6_route");
    std::string line;
    // Unlike the IPv4 table this one has no header, so the first line is already a route.
    while (std::getline(in, line)) {
        // destination, prefix length, source, source prefix, next hop, metric, refs, use, flags, device
        std::istringstream fields(line);
        std::string dest, plen, src, splen, hop, metric, refs, use, flags, iface;
        if (!(fields >> dest >> plen >> src >> splen >> hop >> metric >> refs >> use >> flags >> iface)) continue;
        unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        // A default route is an all-zero destination of 32 hex digits with prefix length 00. One
        // that sits on lo is turned down by InterfaceUp.
        if (dest == std::string(32, '0') && plen == "00" && (f & kRouteUp) && InterfaceUp(sysClassNet, iface)) return true;
    }
    return false;
}

}  // namespace

bool ReadNetworkState(const fs::path& procNet, const fs::path& sysClassNet) {
    return DefaultRouteV4(procNet, sysClassNet) || DefaultRouteV6(procNet, sysClassNet);
}

Reachability::Reachability(ServiceWorker& worker) : worker_(worker) {}

void Reachability::Check(std::function<void(bool)> done) {
    if (!done) return;
    // The paths are copied into the job, so the worker does not read this object's fields while
    // the frame thread may be changing them.
    worker_.Schedule(worker_.now(), [done = std::move(done), proc = procNet, sys = sysClassNet] { done(ReadNetworkState(proc, sys)); });
}

void Reachability::SetOverride(std::optional<bool> reachable) {
    g_override = reachable;
    // A set override takes effect at once, without waiting for a check. Clearing it touches only
    // g_override and leaves the flag as it stands.
    if (reachable) Application::internetReachable = *reachable;
}

std::optional<bool> Reachability::Override() { return g_override; }

bool Reachability::Resolve(bool osReachable) { return g_override.value_or(osReachable); }

}  // namespace engine::services
