#pragma once
#include <string>

#include "engine/reflect/Reflect.h"

namespace engine {

// An object template (content/templates/<path>.json): the parsed document, kept as data and built
// into live objects on every instantiation. assetName is the template path ("crates/Crate_Cat").
class Prefab : public Asset {
public:
    Prefab() = default;
    Prefab(std::string path, std::string file, reflect::Json json);

    const std::string& path() const { return assetName; }
    std::string file;    // where it was read from, as shown in messages ("content/templates/crates/Crate_Cat.json")
    reflect::Json json;  // the whole document: {"root": <object>}

    // The template's root object (null JSON when the document has none).
    const reflect::Json& Root() const;
    // The root's authored name, else the last part of the path ("Crate_Cat").
    std::string Name() const;
};

}  // namespace engine
