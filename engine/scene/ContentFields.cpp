/*
 * Turns JSON into reflected field values, and failures into content errors. SetFields walks the
 * keys, finds each field with FindField and calls its setter with a fresh ContentContext; a setter
 * that meets an asset reference can call back into ResolveAsset, which leaves its reason in
 * detail. When a setter fails, FieldError joins the context's messages and that detail into one
 * error. Problems go to the caller's list and the walk continues, so one bad field does not stop
 * the rest.
 */
#include "engine/scene/ContentFields.h"

#include <algorithm>
#include <cctype>

#include "engine/scene/AssetDatabase.h"

namespace engine::scene {

using reflect::Json;
using reflect::Registry;
using reflect::TypeInfo;

std::shared_ptr<Asset> ContentContext::ResolveAsset(const Json& j, std::type_index type) {
    const bool wantsTemplate = type == std::type_index(typeid(Prefab));
    std::string path;
    // A bare string does not say what it names, so the wanted type decides: a template path for a
    // Prefab field, an asset path for any other. The object forms below replace this guess.
    bool isTemplate = wantsTemplate;
    if (j.is_string()) {
        path = j.get<std::string>();
    } else if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
        path = j["asset"].get<std::string>();
        isTemplate = false;
    } else if (j.is_object() && j.contains("template") && j["template"].is_string()) {
        path = j["template"].get<std::string>();
        isTemplate = true;
    } else {
        detail = wantsTemplate ? "expected {\"template\": path}" : "expected {\"asset\": path}";
        return nullptr;
    }
    const char* kind = isTemplate ? "templates" : "assets";
    auto norm = AssetDatabase::Normalize(path);
    if (!norm) {
        detail = "\"" + path + "\" is not a content path";
        return nullptr;
    }
    // Passing sink_ keeps problems found inside the referenced file apart from detail, which
    // speaks only of this reference.
    std::shared_ptr<Asset> a = isTemplate ? std::shared_ptr<Asset>(db_.LoadTemplate(*norm, &sink_))
                                          : db_.LoadAsset(*norm, &sink_);
    if (!a) {
        // Null has two causes, told apart here: the file exists but did not load, or there is no
        // such file.
        bool exists = isTemplate ? db_.TemplateExists(*norm) : db_.AssetExists(*norm);
        detail = exists ? AssetDatabase::DisplayName(kind, *norm) + " has errors"
                        : "no file " + AssetDatabase::DisplayName(kind, *norm);
        return nullptr;
    }
    if (wantsTemplate && !isTemplate) {
        detail = "\"" + *norm + "\" is an asset, not a template";
        return nullptr;
    }
    // A field of the base type Asset takes whatever was loaded, templates included, so this must
    // stay ahead of the template check below.
    if (type == std::type_index(typeid(Asset))) return a;
    if (isTemplate && !wantsTemplate) {
        detail = "\"" + *norm + "\" is a template, not an asset";
        return nullptr;
    }
    const TypeInfo* want = Registry::Get().Find(type);
    const Asset& loaded = *a;  // typeid of a plain reference: no call inside its operand
    const TypeInfo* got = Registry::Get().Find(std::type_index(typeid(loaded)));
    // Types can be compared only when both are registered; otherwise the asset is returned without
    // this check.
    if (want && got && !got->IsA(want)) {
        detail = "\"" + *norm + "\" is a " + got->name + ", not a " + want->name;
        return nullptr;
    }
    return a;
}

const reflect::FieldInfo* FindField(const TypeInfo& type, const std::string& name, const TypeInfo** declaring) {
    // The search starts at the most derived type, so a field there hides one of the same name in a
    // base. declaring is written only on a match.
    for (const TypeInfo* t = &type; t; t = t->base())
        for (auto& f : t->fields)
            if (f.name == name) {
                if (declaring) *declaring = t;
                return &f;
            }
    return nullptr;
}

ContentError FieldError(const std::string& file, std::string where, const ContentContext& ctx) {
    std::string msg;
    for (const std::string& e : ctx.errors) msg += (msg.empty() ? "" : "; ") + e;
    if (msg.empty()) msg = "invalid value";
    // List positions belong to the place, not the message.
    while (msg.size() > 4 && msg[0] == '[') {
        // Nested lists peel one level per round: "[1]: [0]: bad" first adds "[1]" to the place,
        // then "[0]", and leaves "bad". Brackets that are empty or hold anything but digits stay
        // in the message.
        auto close = msg.find("]: ");
        if (close == std::string::npos || close < 2) break;
        bool digits = std::all_of(msg.begin() + 1, msg.begin() + static_cast<long>(close),
                                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
        if (!digits) break;
        where += msg.substr(0, close + 1);
        msg = msg.substr(close + 3);
    }
    if (!ctx.detail.empty()) msg += " (" + ctx.detail + ")";
    return {file, std::move(where), std::move(msg)};
}

void SetFields(const TypeInfo& type, const Json& fields, const std::function<void*(const TypeInfo&)>& addressOf,
               const std::function<std::unique_ptr<ContentContext>()>& makeContext, const std::string& file,
               const std::string& where, const std::vector<std::string>& reservedKeys,
               std::vector<ContentError>& errors) {
    if (!fields.is_object()) {
        AddError(errors, {file, where, "expected an object of fields, got " + reflect::JsonTypeName(fields)});
        return;
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string& key = it.key();
        if (std::find(reservedKeys.begin(), reservedKeys.end(), key) != reservedKeys.end()) continue;
        std::string at = where.empty() ? key : where + "." + key;
        const TypeInfo* declaring = nullptr;
        const reflect::FieldInfo* f = FindField(type, key, &declaring);
        if (!f) {
            // A note for the authors, unless the type really has such a field.
            if (key == "comment") continue;
            AddError(errors, {file, at, "unknown field \"" + key + "\" of " + type.name});
            continue;
        }
        if (!f->set) {
            AddError(errors, {file, at, "field \"" + key + "\" of " + type.name + " is read-only"});
            continue;
        }
        // The field may belong to a base, and its setter needs the object's address as that
        // declaring type, not as the type passed in.
        void* obj = addressOf(*declaring);
        if (!obj) {
            AddError(errors, {file, at, "field \"" + key + "\" of " + declaring->name + " cannot be set here"});
            continue;
        }
        auto ctx = makeContext();
        bool ok = false;
        try {
            ok = f->set(obj, it.value(), *ctx);
        } catch (const std::exception& e) {
            // A throwing setter counts as a failed one: ok is still false, so the text is reported
            // below and the next key gets its turn.
            ctx->Error(e.what());
        }
        if (!ok) AddError(errors, FieldError(file, at, *ctx));
    }
}

}  // namespace engine::scene
