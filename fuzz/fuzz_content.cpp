// The content loader over any text as a scene, a template and a data asset, against the shipped
// content and every registered component: bad content is reported and left out, never a crash.
// Built as the content check builds it (a scratch world, nothing woken).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/Prefab.h"
#include "engine/scene/RequiredReferences.h"
#include "engine/scene/SceneLoader.h"
#include "fuzz/FuzzSupport.h"
#include "game/model/GameLayers.h"
#include "game/model/MyHelper.h"

namespace fs = std::filesystem;
using engine::scene::AssetDatabase;
using engine::scene::ContentError;
using engine::scene::SceneLoader;

namespace {

const fs::path kContent = PETSHOP_SOURCE_DIR "/content";

// A content folder whose assets are the shipped ones plus assets/fuzz/Input.json (the input); its
// templates and scenes are the shipped ones.
fs::path MakeContentRoot() {
    const fs::path root = fuzz::ScratchDir() / "content";
    std::error_code ec;
    fs::create_directories(root / "assets" / "fuzz", ec);
    fs::create_symlink(kContent / "templates", root / "templates", ec);
    fs::create_symlink(kContent / "scenes", root / "scenes", ec);
    for (const auto& entry : fs::directory_iterator(kContent / "assets"))
        fs::create_symlink(entry.path(), root / "assets" / entry.path().filename(), ec);
    return root;
}

const fs::path& ContentRoot() {
    static const fs::path root = MakeContentRoot();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    // The shipped content stays cached across inputs: only the input itself is read each time.
    AssetDatabase::Get().SetContentRoot(kContent);
    engine::Physics::ResetSettings();
    GameLayers::Install();
    MyHelper::ResetForTests();
    (void)ContentRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ContentError> errors;
    const auto doc = AssetDatabase::ParseJson(text, "content/scenes/Fuzz.json", errors);
    if (!doc) return 0;

    if (SceneLoader::CheckSceneDocument(*doc, "content/scenes/Fuzz.json", errors)) {
        engine::World scratch;
        SceneLoader loader(scratch);
        loader.runLifecycle = false;
        const std::vector<engine::GameObject*> roots = loader.BuildScene(*doc, "content/scenes/Fuzz.json");
        (void)engine::scene::UnconnectedReferences(roots, "content/scenes/Fuzz.json");
    }

    if (doc->is_object() && doc->contains("root") && (*doc)["root"].is_object()) {
        // As the asset database makes a template of a file.
        auto prefab = std::make_shared<engine::Prefab>("fuzz/Input", "content/templates/fuzz/Input.json", *doc);
        engine::World scratch;
        SceneLoader loader(scratch);
        loader.runLifecycle = false;
        engine::GameObject* root = loader.Instantiate(prefab, nullptr);
        (void)engine::scene::UnconnectedReferences({root}, prefab->file);
    }

    if (doc->is_object() && doc->contains("type")) {
        // A data asset is only ever read from a file; a database of its own forgets it afterwards.
        fuzz::WriteFile(ContentRoot() / "assets" / "fuzz" / "Input.json", text);
        AssetDatabase db;
        db.SetContentRoot(ContentRoot());
        (void)db.LoadAsset("fuzz/Input", &errors);
    }
    return 0;
}
