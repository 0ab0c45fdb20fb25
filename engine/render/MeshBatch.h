#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

// Draws the parts below its object that never move against each other (a product, a shelf's body)
// as a few merged meshes, one per look, instead of one draw per part. When it wakes, the enabled,
// opaque MeshRenderers of its object and the active objects below it are merged by material (their
// colours carried in the vertices) into renderers on a child "Batch"; the originals are switched
// off but kept, so pictures, bounds and outlines of the object stay as authored.
class MeshBatch : public Behaviour {
public:
    void Awake() override;
    std::size_t mergedCount() const { return originals_.size(); }
    std::size_t batchCount() const { return batches_.size(); }
    // The merged parts with their mesh poses in this object's space, while all of the merged
    // renderers draw: their shapes stand for what is drawn (the renderer hides what is behind solid
    // boxes). False, adding nothing, when some merged renderer does not draw.
    struct MergedPart {
        const MeshRenderer* renderer;
        const glm::mat4* pose;
    };
    bool ShownParts(std::vector<MergedPart>& out) const;

private:
    std::vector<Ref<MeshRenderer>> originals_;
    std::vector<glm::mat4> poses_;  // each original's mesh pose below this object
    std::vector<Ref<MeshRenderer>> batches_;
};

}  // namespace engine
