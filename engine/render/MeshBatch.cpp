#include "engine/render/MeshBatch.h"

#include <map>
#include <memory>
#include <tuple>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"

namespace engine {

namespace {

// Everything of a material but its colour, which goes into the vertices.
using LookKey = std::tuple<std::string, float, float, float, float, float, float, float, float, float, bool, bool>;
LookKey KeyOf(const MeshRenderer& r) {
    const render::Material& m = r.material;
    return {m.texture, m.tiling.x, m.tiling.y, m.offset.x, m.offset.y, m.emission.x, m.emission.y, m.emission.z,
            m.smoothness, m.specular, r.castShadows, r.receiveShadows};
}

}  // namespace

void MeshBatch::Awake() {
    if (!originals_.empty()) return;
    const glm::mat4 toLocal = glm::inverse(transform()->WorldMatrix());
    struct Group {
        const MeshRenderer* first = nullptr;
        std::shared_ptr<render::Mesh> mesh;
        int parts = 0;
    };
    std::map<LookKey, Group> groups;
    std::vector<MeshRenderer*> taken;
    for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>()) {
        if (!r->enabled() || r->model || r->material.color.a < 0.999f) continue;
        std::shared_ptr<const render::Mesh> mesh = r->sharedMesh();
        if (!mesh || mesh->indices.empty()) continue;
        Group& g = groups[KeyOf(*r)];
        if (!g.mesh) {
            g.mesh = std::make_shared<render::Mesh>();
            g.first = r;
        }
        // The shader multiplies the vertex colour with the (linear) material colour: store it linear.
        const glm::vec4 tint(render::ToLinear(glm::vec3(r->material.color)), 1.0f);
        g.mesh->Append(*mesh, toLocal * r->meshMatrix(), tint);
        ++g.parts;
        taken.push_back(r);
    }
    // One part in a look gains nothing; leave such parts as they are.
    for (auto it = groups.begin(); it != groups.end();) {
        if (it->second.parts < 2) it = groups.erase(it);
        else ++it;
    }
    if (groups.empty()) return;
    for (MeshRenderer* r : taken) {
        if (!groups.count(KeyOf(*r))) continue;
        r->SetEnabled(false);
        originals_.emplace_back(r);
    }
    GameObject* holder = world()->CreateObject("Batch");
    holder->layer = gameObject()->layer;
    holder->transform()->SetParent(transform(), false);
    for (auto& [key, g] : groups) {
        g.mesh->RecalculateBounds();
        auto* mr = holder->AddComponent<MeshRenderer>();
        mr->material = g.first->material;
        mr->material.color = glm::vec4(1.0f);
        mr->castShadows = g.first->castShadows;
        mr->receiveShadows = g.first->receiveShadows;
        mr->customMesh = g.mesh;
        batches_.emplace_back(mr);
    }
}

PETSHOP_REFLECT(MeshBatch) {
    t.Property("mergedCount", [](const MeshBatch& b) { return static_cast<int>(b.mergedCount()); });
    t.Property("batchCount", [](const MeshBatch& b) { return static_cast<int>(b.batchCount()); });
}

}  // namespace engine
