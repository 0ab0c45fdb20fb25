#pragma once
#include <string>
#include <vector>

#include "engine/automation/Driver.h"
#include "engine/automation/Node.h"
#include "engine/automation/Selector.h"

namespace engine::automation {

// The pref: and save: targets: the preference store read as the game reads it, and the save files
// read as stored (never written: the game owns its saves).
class Storage {
public:
    explicit Storage(const DriverHost& host) : host_(host) {}

    // Resolves a pref: or save: selector into n; path is what is left to walk below the value.
    void Resolve(const Selector& s, Node& n, std::vector<std::string>& path);

    // As the game reads it: a known key with its own type (its default when absent or stored under
    // another type), an unknown one as stored, or null.
    Json ReadPref(const std::string& key);
    // Typed as the game reads the key (an unknown key by the value's own type); null deletes it.
    void WritePref(const std::string& key, const Json& v);

    std::string SavePath(const std::string& file) const;
    // Entries of a save file (0 when it does not exist).
    std::size_t CountEntries(const std::string& file) const;

    Json AllPrefs() const;  // every stored key
    Json AllSaves() const;  // every save file the host names, null when absent

private:
    const KnownPref* Known(const std::string& key) const;

    const DriverHost& host_;
};

}  // namespace engine::automation
