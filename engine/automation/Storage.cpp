/*
 * Reads and writes preferences and reads save files for the pref: and save: targets. Resolve
 * decides how much of the dotted text is a stored key or file name, fills the node with its value
 * and returns the remainder as a path for the caller to walk. Preferences get an assign callback
 * that ends in WritePref, while saves get a read-only reason. A known key's declared type governs
 * both its reading and its writing.
 */
#include "engine/automation/Storage.h"

#include <climits>
#include <cmath>

#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"

namespace engine::automation {

using storage::PreferenceStore;
using storage::SaveStore;

namespace {

PreferenceStore& Prefs() {
    PreferenceStore* p = PreferenceStore::Current();
    if (!p) Throw(DriverError::Missing, "no preference store");
    return *p;
}

Json PrefValue(const PreferenceStore::Value& v) {
    switch (v.kind) {
        case PreferenceStore::Kind::Int: return v.i;
        case PreferenceStore::Kind::Float: return v.f;
        default: return v.s;
    }
}

// Accepts what an int can hold exactly: true gives 1, 3.0 gives 3, while 3.5 and 2147483648 are
// refused. out is written just on success.
bool FitsInt(const Json& v, int& out) {
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (!v.is_number()) return false;
    double d = v.get<double>();
    if (v.is_number_float() && d != std::floor(d)) return false;
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                               : (d < INT_MIN || d > INT_MAX))
        return false;
    out = v.is_number_float() ? static_cast<int>(d) : static_cast<int>(v.get<std::int64_t>());
    return true;
}

// Keys may contain dots: the longest leading part that exists is the key, the rest a path.
template <class Exists>
void SplitExisting(const std::string& text, Exists exists, std::string& key, std::vector<std::string>& path) {
    // If nothing stored matches, the whole text stays the key, which lets a new key be written.
    // With a.b stored, a.b.c gives key a.b and path c.
    key = text;
    path.clear();
    if (exists(text)) return;
    // dot > 0 keeps dot - 1 from wrapping around when the text starts with a dot.
    for (auto dot = text.rfind('.'); dot != std::string::npos && dot > 0; dot = text.rfind('.', dot - 1)) {
        std::vector<std::string> p;
        if (exists(text.substr(0, dot)) && SplitPath(text.substr(dot + 1), p)) {
            key = text.substr(0, dot);
            path = std::move(p);
            return;
        }
    }
}

}  // namespace

void Storage::Resolve(const Selector& s, Node& n, std::vector<std::string>& path) {
    if (s.root == Selector::Root::Pref) {
        std::string key;
        Prefs();
        SplitExisting(s.name, [&](const std::string& k) { return Known(k) || Prefs().HasKey(k); }, key, path);
        n.value = ReadPref(key);
        // base keeps the whole value, so that assigning below it can rewrite a copy and hand that
        // to assign.
        n.base = n.value;
        n.assign = [this, key](const Json& v) { WritePref(key, v); };
        n.desc = "pref:" + key;
        return;
    }
    std::string file;
    std::vector<std::string> filePath;
    SplitExisting(s.name, [&](const std::string& f) { return SaveStore::FileExists(SavePath(f)); }, file, filePath);
    std::string fp = SavePath(file);
    if (!s.hasKey) {
        n.value = SaveStore::ReadAll(fp);
        path = filePath;
    } else {
        if (!filePath.empty()) Throw(DriverError::Syntax, "malformed selector '" + s.text + "': a path goes after the key");
        std::string key;
        SplitExisting(s.key, [&](const std::string& k) { return SaveStore::KeyExists(fp, k); }, key, path);
        auto e = SaveStore::Load(fp, key);
        // A missing key reads as null, so walking further below it fails as Missing rather than
        // Unknown.
        n.value = e ? e->value : Json(nullptr);
    }
    n.readOnly = "save files are read-only";
    // Cuts the path and its dot off the text: save:slot/items.2 with path 2 becomes
    // save:slot/items. The caller's steps add the segments again.
    if (!path.empty()) n.desc = s.text.substr(0, s.text.size() - 1 - Join(path, ".").size());
}

const KnownPref* Storage::Known(const std::string& key) const {
    for (const KnownPref& k : host_.knownPrefs)
        if (k.key == key) return &k;
    return nullptr;
}

Json Storage::ReadPref(const std::string& key) {
    PreferenceStore& p = Prefs();
    auto stored = p.Get(key);
    if (const KnownPref* k = Known(key)) {
        auto want = k->kind == KnownPref::Kind::Int     ? PreferenceStore::Kind::Int
                    : k->kind == KnownPref::Kind::Float ? PreferenceStore::Kind::Float
                                                        : PreferenceStore::Kind::String;
        if (stored && stored->kind == want) return PrefValue(*stored);
        Json def = Json::parse(k->def.dump());
        // The default is narrowed to float just as WritePref narrows what it stores, so both carry
        // the same precision.
        if (k->kind == KnownPref::Kind::Float && def.is_number()) def = def.get<float>();
        return def;
    }
    return stored ? PrefValue(*stored) : Json(nullptr);
}

void Storage::WritePref(const std::string& key, const Json& v) {
    PreferenceStore& p = Prefs();
    if (v.is_null()) {
        p.DeleteKey(key);
        return;
    }
    const KnownPref* k = Known(key);
    // An unknown key takes its type from the value: 1.0 is stored as a float, 1 and true as ints.
    // Lists and objects fall to String and are then refused.
    auto kind = k ? k->kind
                  : v.is_string()                     ? KnownPref::Kind::String
                  : v.is_number_float()               ? KnownPref::Kind::Float
                  : (v.is_number() || v.is_boolean()) ? KnownPref::Kind::Int
                                                      : KnownPref::Kind::String;
    const char* want = kind == KnownPref::Kind::Int ? "an int" : kind == KnownPref::Kind::Float ? "a float" : "a string";
    auto bad = [&] {
        // This throws, so the setters below run just for accepted values.
        Throw(DriverError::Unknown, "pref:" + key + (k ? " holds " : " needs ") + want + ", got " + reflect::JsonTypeName(v));
    };
    int i = 0;
    switch (kind) {
        case KnownPref::Kind::Int:
            if (!FitsInt(v, i)) bad();
            p.SetInt(key, i);
            break;
        case KnownPref::Kind::Float:
            if (!v.is_number()) bad();
            p.SetFloat(key, v.get<float>());
            break;
        case KnownPref::Kind::String:
            if (!v.is_string()) bad();
            p.SetString(key, v.get<std::string>());
            break;
    }
}

std::string Storage::SavePath(const std::string& file) const {
    // The host's own mapping wins over the plain data folder.
    if (host_.saveFilePath) return host_.saveFilePath(file);
    return (host_.dataDir / file).string();
}

std::size_t Storage::CountEntries(const std::string& file) const {
    Json all = SaveStore::ReadAll(SavePath(file));
    return all.is_object() ? all.size() : 0;
}

Json Storage::AllPrefs() const {
    Json prefs = Json::object();
    // Without a store this gives an empty object instead of throwing, so a dump still goes
    // through.
    if (PreferenceStore* p = PreferenceStore::Current())
        for (auto& [k, v] : p->All()) prefs[k] = PrefValue(v);
    return prefs;
}

Json Storage::AllSaves() const {
    Json saves = Json::object();
    for (const std::string& f : host_.saveFileNames) saves[f] = SaveStore::ReadAll(SavePath(f));
    return saves;
}

}  // namespace engine::automation
