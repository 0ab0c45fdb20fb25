#include "engine/render/MeshBatch.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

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

struct Part {
    std::shared_ptr<const render::Mesh> mesh;
    glm::mat4 pose;
    glm::vec4 tint;
};

// A part's stand-in in the coarse merge is kept only where it strays less than this from the part:
// the coarse merge is what the sun's shadow map draws at any distance.
constexpr float kMaxCoarseError = 0.01f;

// What a merged mesh is made of, byte for byte: the parts' meshes (by id and version), poses and
// tints. Every instance of a template gives the same description.
std::string Describe(const std::vector<Part>& parts) {
    std::string key;
    key.reserve(parts.size() * (2 * sizeof(std::uint64_t) + sizeof(glm::mat4) + sizeof(glm::vec4)));
    auto put = [&key](const void* p, std::size_t n) { key.append(static_cast<const char*>(p), n); };
    for (const Part& part : parts) {
        const std::uint64_t id = part.mesh->id(), version = part.mesh->version();
        put(&id, sizeof id);
        put(&version, sizeof version);
        put(&part.pose, sizeof part.pose);
        put(&part.tint, sizeof part.tint);
    }
    return key;
}

// Merged meshes shared by every object built alike (all crates of a kind, all units of a product),
// so a shop full of them holds each merged mesh once, on the CPU and on the GPU. Held weakly: a mesh
// goes when its last user does.
std::shared_ptr<const render::Mesh> SharedMerge(const std::vector<Part>& parts) {
    static std::mutex mu;
    static std::map<std::string, std::weak_ptr<const render::Mesh>> cache;
    const std::string key = Describe(parts);
    std::lock_guard lock(mu);
    if (auto it = cache.find(key); it != cache.end())
        if (auto mesh = it->second.lock()) return mesh;
    auto mesh = std::make_shared<render::Mesh>();
    std::size_t vertices = 0, indices = 0;
    for (const Part& part : parts) {
        vertices += part.mesh->vertices.size();
        indices += part.mesh->indices.size();
    }
    mesh->vertices.reserve(vertices);
    mesh->indices.reserve(indices);
    for (const Part& part : parts) mesh->Append(*part.mesh, part.pose, part.tint);
    mesh->RecalculateBounds();
    // Forget the meshes nobody uses any more once the table has doubled.
    static std::size_t pruneAt = 64;
    if (cache.size() >= pruneAt) {
        std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
        pruneAt = std::max<std::size_t>(64, cache.size() * 2);
    }
    cache[key] = mesh;
    return mesh;
}

}  // namespace

// A part's pose in the batch's space from the local poses in between: unlike going through world
// space, it comes out bit for bit the same wherever the instance stands, so alike objects share.
static glm::mat4 PoseBelow(const Transform* root, const MeshRenderer& r) {
    glm::mat4 pose = glm::translate(glm::mat4(1.0f), r.center);
    for (const Transform* t = r.transform(); t && t != root; t = t->parent()) pose = t->LocalMatrix() * pose;
    return pose;
}

void MeshBatch::Awake() {
    if (!originals_.empty()) return;
    struct Group {
        const MeshRenderer* first = nullptr;
        std::vector<Part> parts, coarse;  // coarse: the same with cheaper stand-ins where there are
        float coarseError = -1.0f;        // the most any stand-in strays; negative: none
    };
    std::map<LookKey, Group> groups;
    std::vector<MeshRenderer*> taken;
    for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>()) {
        if (!r->enabled() || r->model || r->material.color.a < 0.999f) continue;
        std::shared_ptr<const render::Mesh> mesh = r->sharedMesh();
        if (!mesh || mesh->indices.empty()) continue;
        Group& g = groups[KeyOf(*r)];
        if (!g.first) g.first = r;
        // The shader multiplies the vertex colour with the (linear) material colour: store it linear.
        const glm::vec4 tint(render::ToLinear(glm::vec3(r->material.color)), 1.0f);
        const glm::mat4 pose = PoseBelow(transform(), *r);
        float error = 0.0f;
        std::shared_ptr<const render::Mesh> coarse = r->coarseMesh(error);
        // The error is in the part's own space: carry it through the pose's largest stretch.
        const glm::mat3 m(pose);
        error *= std::max({glm::length(m[0]), glm::length(m[1]), glm::length(m[2])});
        if (coarse && !coarse->indices.empty() && error <= kMaxCoarseError) g.coarseError = std::max(g.coarseError, error);
        else coarse = mesh;
        g.coarse.push_back({std::move(coarse), pose, tint});
        g.parts.push_back({std::move(mesh), pose, tint});
        taken.push_back(r);
    }
    // One part in a look gains nothing; leave such parts as they are.
    for (auto it = groups.begin(); it != groups.end();) {
        if (it->second.parts.size() < 2) it = groups.erase(it);
        else ++it;
    }
    if (groups.empty()) return;
    for (MeshRenderer* r : taken) {
        if (!groups.count(KeyOf(*r))) continue;
        r->SetEnabled(false);
        originals_.emplace_back(r);
        poses_.push_back(PoseBelow(transform(), *r));
    }
    GameObject* holder = world()->CreateObject("Batch");
    holder->layer = gameObject()->layer;
    holder->transform()->SetParent(transform(), false);
    for (auto& [key, g] : groups) {
        auto* mr = holder->AddComponent<MeshRenderer>();
        mr->material = g.first->material;
        mr->material.color = glm::vec4(1.0f);
        mr->castShadows = g.first->castShadows;
        mr->receiveShadows = g.first->receiveShadows;
        mr->customMesh = SharedMerge(g.parts);
        if (g.coarseError >= 0.0f) {
            mr->lodMesh = SharedMerge(g.coarse);
            mr->lodError = g.coarseError;
        }
        batches_.emplace_back(mr);
    }
}

bool MeshBatch::ShownParts(std::vector<MergedPart>& out) const {
    for (const Ref<MeshRenderer>& b : batches_) {
        const MeshRenderer* r = b.get();
        if (!r || !r->enabled() || !r->gameObject()->activeInHierarchy() || r->material.color.a < 0.999f) return false;
    }
    for (std::size_t i = 0; i < originals_.size(); ++i)
        if (const MeshRenderer* r = originals_[i].get(); r && r->gameObject()->activeInHierarchy()) out.push_back({r, &poses_[i]});
    return true;
}

PETSHOP_REFLECT(MeshBatch) {
    t.Property("mergedCount", [](const MeshBatch& b) { return static_cast<int>(b.mergedCount()); });
    t.Property("batchCount", [](const MeshBatch& b) { return static_cast<int>(b.batchCount()); });
}

}  // namespace engine
