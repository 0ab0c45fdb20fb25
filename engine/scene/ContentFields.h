#pragma once
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/reflect/Reflect.h"
#include "engine/scene/ContentError.h"

// Shared by the scene loader and the asset database: setting reflected fields from content and
// turning the reflection layer's messages into content errors.
namespace engine::scene {

class AssetDatabase;

// A resolving context that can say why a reference led nowhere.
class ContentContext : public reflect::Context {
public:
    explicit ContentContext(AssetDatabase& db, std::vector<ContentError>& sink) : db_(db), sink_(sink) {}
    // {"asset": path}, {"template": path}, or a bare path (a template when the field wants one).
    std::shared_ptr<Asset> ResolveAsset(const reflect::Json& j, std::type_index type) override;

    std::string detail;  // why the last reference failed, shown after the reflection layer's message

protected:
    AssetDatabase& db_;
    std::vector<ContentError>& sink_;  // problems of files read on the way (a referenced asset's)
};

// The registered type that declares a field, searching the type's bases too.
const reflect::FieldInfo* FindField(const reflect::TypeInfo& type, const std::string& name,
                                    const reflect::TypeInfo** declaring);

// Sets each key of fields on one object, every problem reported at where.<key> and the others still
// set. addressOf gives the object as a declaring type (null: cannot be set); makeContext a fresh
// context per field so each message is its own.
void SetFields(const reflect::TypeInfo& type, const reflect::Json& fields,
               const std::function<void*(const reflect::TypeInfo&)>& addressOf,
               const std::function<std::unique_ptr<ContentContext>()>& makeContext, const std::string& file,
               const std::string& where, const std::vector<std::string>& reservedKeys,
               std::vector<ContentError>& errors);

// "[2]: reference to nothing: ..." at "a.targets" → "reference to nothing: ..." at "a.targets[2]".
ContentError FieldError(const std::string& file, std::string where, const ContentContext& ctx);

}  // namespace engine::scene
