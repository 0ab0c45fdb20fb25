// What the coarse occlusion picture may leave out of a frame: only what is wholly behind solid
// boxes, never anything that shows past an edge, over a top or through the near plane.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Occlusion.h"

using engine::Bounds;
using engine::render::OcclusionBuffer;

namespace {

// The eye at head height looking along +z at a wall-like box 3 m off: 2 m wide, 1.5 m high.
struct View {
    // The eye is a member so that tests can rebuild the same camera from it.
    OcclusionBuffer buffer;
    glm::vec3 eye{0.0f, 1.6f, 0.0f};
    View() {
        const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.05f, 100.0f);
        const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        // The picture is 320 by 180, the same 16 to 9 shape as the projection.
        buffer.Begin(proj * view, eye, 320, 180);
        // AddBox takes half extents, while the Bounds in the tests take full sizes. The wall spans
        // z = 2.75 to 3.25 and y = 0 to 1.5, so the eye at 1.6 looks just over its top.
        buffer.AddBox(glm::translate(glm::mat4(1.0f), {0.0f, 0.75f, 3.0f}), {1.0f, 0.75f, 0.25f});
    }
};

}  // namespace

TEST(Occlusion, OnlyWhatIsWhollyBehindASolidBoxIsHidden) {
    struct Case {
        const char* what;
        glm::vec3 centre, size;
        bool hidden;
    };
    // Perspective widens what the wall hides: at z = 4.8 its side covers out to x = 4.8 / 2.75 =
    // 1.75. The box past its side reaches x = 1.9, so a strip of it shows and it must be kept.
    const Case cases[] = {
        {"a box of goods behind the wall", {0.0f, 0.5f, 5.0f}, {0.6f, 0.4f, 0.4f}, true},
        {"far behind it, small", {0.3f, 0.3f, 20.0f}, {0.2f, 0.2f, 0.2f}, true},
        {"taller than the wall: its top shows", {0.0f, 1.0f, 5.0f}, {0.4f, 1.8f, 0.4f}, false},
        {"past its side", {1.6f, 0.5f, 5.0f}, {0.6f, 0.4f, 0.4f}, false},
        {"in front of it", {0.0f, 0.5f, 2.0f}, {0.4f, 0.4f, 0.4f}, false},
        {"touching its front face", {0.0f, 0.5f, 2.5f}, {0.4f, 0.4f, 0.5f}, false},
        {"round the eye", {0.0f, 1.6f, 0.0f}, {0.5f, 0.5f, 0.5f}, false},
        {"behind the eye", {0.0f, 0.5f, -5.0f}, {0.4f, 0.4f, 0.4f}, false},
    };
    View v;
    for (const Case& c : cases) EXPECT_EQ(v.buffer.Hidden(Bounds(c.centre, c.size)), c.hidden) << c.what;
}

TEST(Occlusion, BoxesTheEyeCannotSeeAsAWholeHideNothing) {
    struct Case {
        const char* what;
        glm::mat4 model;
        glm::vec3 half;
    };
    const glm::mat4 at = glm::translate(glm::mat4(1.0f), {0.0f, 1.6f, 3.0f});
    // The last box is 0.002 m wide. At 3 m the view is about 6.2 m across, some 0.019 m for each
    // of 320 columns, so it cannot fill one.
    const Case cases[] = {
        {"the eye inside it (a room seen from within)", glm::translate(glm::mat4(1.0f), {0.0f, 1.6f, 0.0f}), {5.0f, 5.0f, 5.0f}},
        {"cut by the near plane", glm::translate(glm::mat4(1.0f), {0.0f, 1.6f, 0.02f}), {2.0f, 2.0f, 0.1f}},
        {"flat", at, {1.0f, 1.0f, 0.0f}},
        {"thinner than a cell", glm::scale(at, glm::vec3(0.001f, 1.0f, 1.0f)), {1.0f, 1.0f, 0.1f}},
    };
    for (const Case& c : cases) {
        View v;
        // Begins again with the same camera, so that only this case's box is in the picture and
        // not the wall from the constructor.
        v.buffer.Begin(glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.05f, 100.0f) *
                           glm::lookAt(v.eye, v.eye + glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f)),
                       v.eye, 320, 180);
        v.buffer.AddBox(c.model, c.half);
        // The probe is tiny and straight ahead at eye height, right behind each box, so a box
        // wrongly drawn would hide it.
        EXPECT_FALSE(v.buffer.Hidden(Bounds({0.0f, 1.6f, 8.0f}, glm::vec3(0.05f)))) << c.what;
    }
}
