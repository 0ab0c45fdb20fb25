/*
 * Gives access to a template document without failing on a malformed one: Root falls back to a
 * null value, and Name, which reads through Root, falls back to the path.
 */
#include "engine/scene/Prefab.h"

namespace engine {

Prefab::Prefab(std::string path, std::string f, reflect::Json j) : file(std::move(f)), json(std::move(j)) {
    assetName = std::move(path);
}

const reflect::Json& Prefab::Root() const {
    // Static, so the reference returned for a missing root outlives the call.
    static const reflect::Json none;
    if (!json.is_object()) return none;
    auto it = json.find("root");
    return it == json.end() ? none : *it;
}

std::string Prefab::Name() const {
    const reflect::Json& r = Root();
    if (r.is_object()) {
        auto it = r.find("name");
        if (it != r.end() && it->is_string()) return it->get<std::string>();
    }
    auto slash = assetName.rfind('/');
    return slash == std::string::npos ? assetName : assetName.substr(slash + 1);
}

}  // namespace engine
