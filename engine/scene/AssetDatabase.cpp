/*
 * Turns content paths into shared objects parsed from JSON files below one root folder, keeping
 * every result, failures included, in one map per kind. A load normalizes the path, takes the
 * mutex and fills a cache entry on first use; later loads get the same entry and its stored errors
 * again. An asset is cached first and then has its fields set through reflection, while a template
 * keeps its parsed document. The mutex is recursive because a load asks for the content root while
 * already holding it. Emptying the caches does not affect objects that callers still hold.
 */
#include "engine/scene/AssetDatabase.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/JsonRead.h"
#include "engine/scene/ContentFields.h"

namespace engine::scene {

namespace fs = std::filesystem;
using reflect::Json;
using reflect::TypeInfo;

namespace {

// Data assets hold other assets and templates, never scene objects.
class AssetContext : public ContentContext {
public:
    using ContentContext::ContentContext;
    // Leaves the reason in detail and returns null without any lookup, whatever the JSON value is.
    GameObject* ResolveObject(const Json&) override {
        detail = "an asset cannot refer to scene objects";
        return nullptr;
    }
    Component* ResolveComponent(const Json&, const TypeInfo*) override {
        detail = "an asset cannot refer to scene objects";
        return nullptr;
    }
};

// Unknown top-level keys become errors but do not stop the load, so a misspelt key is reported
// while the rest is still read. The key "comment" is accepted in every document.
void CheckKeys(const Json& doc, std::initializer_list<const char*> known, const std::string& file,
               std::vector<ContentError>& errors) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        bool ok = it.key() == "comment";
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) AddError(errors, {file, it.key(), "unknown key \"" + it.key() + "\""});
    }
}

}  // namespace

AssetDatabase& AssetDatabase::Get() {
    static AssetDatabase db;
    return db;
}

// The root and both caches change under one lock, so a load on another thread cannot pair an entry
// from the old folder with the new root.
void AssetDatabase::SetContentRoot(const fs::path& root) {
    std::lock_guard lock(mutex_);
    root_ = root;
    assets_.clear();
    templates_.clear();
}

// Returns a copy made under the lock. FileOf comes through here during loads that hold the mutex,
// which would deadlock if it were not recursive.
fs::path AssetDatabase::ContentRoot() const {
    std::lock_guard lock(mutex_);
    return root_;
}

// Later loads read the files again and make new objects, so pointers obtained before and after
// this call for the same path differ.
void AssetDatabase::Clear() {
    std::lock_guard lock(mutex_);
    assets_.clear();
    templates_.clear();
}

// Gives the different spellings of a path one cache key: "\items\Cat_Food.json" becomes
// "/items/Cat_Food.json", then "items/Cat_Food.json", then "items/Cat_Food". Letter case is kept.
std::optional<std::string> AssetDatabase::Normalize(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    while (p.rfind("./", 0) == 0) p.erase(0, 2);
    while (!p.empty() && p.front() == '/') p.erase(0, 1);
    // The size test leaves a bare ".json" as it is, since cutting it would give an empty name.
    if (p.size() > 5 && p.compare(p.size() - 5, 5, ".json") == 0) p.resize(p.size() - 5);
    // getline yields no empty last part for "items/", so a trailing slash has to be caught here.
    if (p.empty() || p.back() == '/') return std::nullopt;
    std::stringstream parts(p);
    std::string part;
    // An inner empty part, as in "items//Cat_Food", or a remaining "." or ".." fails the whole
    // path; nothing is resolved.
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..") return std::nullopt;
    return p;
}

fs::path AssetDatabase::FileOf(const std::string& kind, const std::string& path) const {
    return ContentRoot() / kind / (path + ".json");
}

std::string AssetDatabase::DisplayName(const std::string& kind, const std::string& path) {
    return "content/" + kind + "/" + path + ".json";
}

// The path is used as given, without Normalize: "items/Cat_Food.json" would look for a file ending
// in ".json.json". A file system error counts as not existing.
bool AssetDatabase::AssetExists(const std::string& path) const {
    std::error_code ec;
    return fs::is_regular_file(FileOf("assets", path), ec);
}

bool AssetDatabase::TemplateExists(const std::string& path) const {
    std::error_code ec;
    return fs::is_regular_file(FileOf("templates", path), ec);
}

std::vector<std::string> AssetDatabase::List(const std::string& kind, const std::string& folder) const {
    std::vector<std::string> out;
    fs::path base = ContentRoot() / kind;
    fs::path dir = folder.empty() ? base : base / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    // An error while advancing ends the walk, and the paths found so far are returned.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
        // Relative to the kind's folder rather than to dir, so a path listed from a subfolder can
        // be passed straight to a load. generic_string gives '/' on every platform.
        std::string rel = fs::relative(it->path(), base, ec).generic_string();
        if (ec) continue;
        rel.resize(rel.size() - 5);
        out.push_back(rel);
    }
    // Directory iteration has no defined order.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<Json> AssetDatabase::ReadJsonFile(const fs::path& file, const std::string& display,
                                                std::vector<ContentError>& errors) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        AddError(errors, {display, "", "file not found"});
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        AddError(errors, {display, "", "cannot read the file"});
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseJson(ss.str(), display, errors);
}

std::optional<Json> AssetDatabase::ParseJson(const std::string& text, const std::string& display,
                                             std::vector<ContentError>& errors) {
    std::string what;
    if (auto doc = ReadJson<Json>(text, &what, true)) return doc;
    // "[json.exception.parse_error.101] parse error at line 3, column 8: syntax error ..."; a number out
    // of range or nesting too deep has no place in the message.
    std::string where, message = what;
    auto at = what.find(" at line ");
    auto colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
    if (colon != std::string::npos) {
        where = what.substr(at + 4, colon - at - 4);
        message = what.substr(colon + 2);
    } else if (auto p = what.find("] "); p != std::string::npos) {
        message = what.substr(p + 2);
    }
    AddError(errors, {display, where, "invalid JSON: " + message});
    return std::nullopt;
}

AssetDatabase::Entry& AssetDatabase::LoadAssetEntry(const std::string& path) {
    auto found = assets_.find(path);
    if (found != assets_.end()) return found->second;
    // Inserted before reading, so each early return below leaves a cached failure that is not
    // retried until the cache is emptied. std::map keeps this reference valid while other entries
    // are inserted.
    Entry& entry = assets_[path];
    std::string display = DisplayName("assets", path);
    // A missing file adds no error; the caller just gets a null asset.
    if (!AssetExists(path)) return entry;
    auto doc = ReadJsonFile(FileOf("assets", path), display, entry.errors);
    if (!doc) return entry;
    if (!doc->is_object()) {
        AddError(entry.errors, {display, "", "expected an object {\"type\": ..., \"fields\": {...}}, got " +
                                                 reflect::JsonTypeName(*doc)});
        return entry;
    }
    CheckKeys(*doc, {"type", "fields"}, display, entry.errors);
    auto type = doc->find("type");
    if (type == doc->end() || !type->is_string()) {
        AddError(entry.errors, {display, "type", "an asset needs its \"type\" name"});
        return entry;
    }
    const std::string typeName = type->get<std::string>();
    const TypeInfo* info = reflect::Registry::Get().Find(typeName);
    if (!info) {
        AddError(entry.errors, {display, "type", "unknown asset type \"" + typeName + "\""});
        return entry;
    }
    if (!info->createAsset) {
        AddError(entry.errors, {display, "type", "\"" + typeName + "\" is not an asset type"});
        return entry;
    }
    std::shared_ptr<Asset> asset = info->createAsset();
    asset->assetName = path;
    // Cached before its fields are read, so assets referring to each other share the one object.
    entry.asset = asset;
    auto fields = doc->find("fields");
    if (fields != doc->end()) {
        // Kept apart from entry.errors, which a nested load of this same path could read while the
        // fields are still being set.
        std::vector<ContentError> errors;
        SetFields(*info, *fields,
                  [&](const TypeInfo& t) { return t.castFromAsset ? t.castFromAsset(asset.get()) : nullptr; },
                  [&] { return std::make_unique<AssetContext>(*this, errors); }, display, "fields", {}, errors);
        AddErrors(entry.errors, errors);
    }
    return entry;
}

// A path refused by Normalize gives null and no error. An asset whose fields had problems is still
// returned, so a null check alone does not show that the file was read without errors.
std::shared_ptr<Asset> AssetDatabase::LoadAsset(const std::string& path, std::vector<ContentError>* errors) {
    auto norm = Normalize(path);
    if (!norm) return nullptr;
    std::lock_guard lock(mutex_);
    Entry& e = LoadAssetEntry(*norm);
    if (errors) AddErrors(*errors, e.errors);
    return e.asset;
}

// Checks just the outer shape, an object with an object under "root"; what "root" contains is not
// examined here.
AssetDatabase::Entry& AssetDatabase::LoadTemplateEntry(const std::string& path) {
    auto found = templates_.find(path);
    if (found != templates_.end()) return found->second;
    Entry& entry = templates_[path];
    std::string display = DisplayName("templates", path);
    if (!TemplateExists(path)) return entry;
    auto doc = ReadJsonFile(FileOf("templates", path), display, entry.errors);
    if (!doc) return entry;
    if (!doc->is_object() || !doc->contains("root")) {
        AddError(entry.errors, {display, "", "expected an object {\"root\": <object>}"});
        return entry;
    }
    CheckKeys(*doc, {"root"}, display, entry.errors);
    if (!(*doc)["root"].is_object()) {
        AddError(entry.errors, {display, "root", "expected an object, got " + reflect::JsonTypeName((*doc)["root"])});
        return entry;
    }
    entry.asset = std::make_shared<Prefab>(path, display, std::move(*doc));
    return entry;
}

std::shared_ptr<Prefab> AssetDatabase::LoadTemplate(const std::string& path, std::vector<ContentError>* errors) {
    auto norm = Normalize(path);
    if (!norm) return nullptr;
    std::lock_guard lock(mutex_);
    Entry& e = LoadTemplateEntry(*norm);
    if (errors) AddErrors(*errors, e.errors);
    // The static cast holds because templates_ receives nothing but Prefab objects; a null entry
    // stays null.
    return std::static_pointer_cast<Prefab>(e.asset);
}

}  // namespace engine::scene
