/*
 * Checks that scene content can set outline, sprite and world text fields, then how text is
 * painted and reused and how flat quads are sized and posed. Author builds a component from its
 * registered type and sets fields by name; the first test then casts to the concrete class and
 * reads the members. The other tests drive WorldText and the render helpers directly. WorldText's
 * paint counter is static and paintings are shared between components, so the reuse test compares
 * against counts it has just read, never against fixed totals.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Outline.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/WorldText.h"

using namespace engine;

namespace {

// Sets each field through reflection the way a scene file does; returns the created component.
std::unique_ptr<Component> Author(const char* type, const std::vector<std::pair<const char*, reflect::Json>>& fields) {
    const reflect::TypeInfo* t = reflect::Registry::Get().Find(type);
    // ASSERT_TRUE cannot be used here: it returns without a value and this function returns a
    // pointer. The failure is recorded, the next line leaves with null, and the caller's
    // ASSERT_TRUE on its cast ends the test.
    EXPECT_TRUE(t && t->create) << type;
    if (!t || !t->create) return nullptr;
    auto c = t->create();
    // One context serves all the fields, so the check after the loop also catches a setter that
    // returns true but still reports an error.
    reflect::Context ctx;
    for (auto& [name, value] : fields) {
        const reflect::FieldInfo* f = t->FindField(name);
        EXPECT_TRUE(f && f->set) << type << "." << name;
        if (f && f->set) {
            EXPECT_TRUE(f->set(c.get(), value, ctx)) << type << "." << name;
        }
    }
    EXPECT_TRUE(ctx.errors.empty()) << type;
    return c;
}

}  // namespace

TEST(RenderExtrasTest, ContentAuthorsOutlineSpriteAndTextFields) {
    auto o = Author("Outline", {{"color", {1, 0, 0, 1}}, {"width", 5}});
    auto* outline = dynamic_cast<Outline*>(o.get());
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->color, glm::vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(outline->width, 5.0f);

    auto s = Author("SpriteRenderer", {{"sprite", "paw"}, {"color", {1, 1, 1, 0.5}}, {"size", {0.4, 0.3}}, {"billboard", true}});
    auto* sprite = dynamic_cast<SpriteRenderer*>(s.get());
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->sprite, "paw");
    EXPECT_EQ(sprite->color.a, 0.5f);
    // 0.4 and 0.3 have no exact binary form. Exact comparison works because the authored doubles
    // round to the same floats as these literals.
    EXPECT_EQ(sprite->size, glm::vec2(0.4f, 0.3f));
    EXPECT_TRUE(sprite->billboard);

    auto w = Author("WorldText", {{"text", "Open 9 AM - 9 PM"}, {"color", {0, 0, 1, 1}}, {"fontSize", 0.1},
                                  {"alignment", "Left"}, {"backgroundColor", {1, 1, 1, 1}}, {"billboard", true}});
    auto* text = dynamic_cast<WorldText*>(w.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Open 9 AM - 9 PM");
    EXPECT_EQ(text->color, glm::vec4(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(text->fontSize, 0.1f);
    EXPECT_EQ(text->alignment, TextAlignment::Left);
    EXPECT_EQ(text->backgroundColor, glm::vec4(1));
    EXPECT_TRUE(text->billboard);
}

TEST(RenderExtrasTest, TextIsPaintedAgainOnlyWhenItsLookChanges) {
    WorldText t;
    t.text = "Kibble 4.99 unique-a";
    // Painted before the counter is read, so the first painting is already in the count and the
    // checks below expect no increase.
    auto first = t.painted();
    std::uint64_t paints = WorldText::paintCount();
    EXPECT_EQ(t.painted(), first) << "asking again reuses the texture";
    t.fontSize = 0.5f;  // size only scales the quad
    t.billboard = true;
    EXPECT_EQ(t.painted(), first);
    EXPECT_EQ(WorldText::paintCount(), paints);

    WorldText same;  // the same words and colours elsewhere share the painting
    same.text = t.text;
    same.fontSize = 0.5f;
    EXPECT_EQ(same.painted(), first);
    EXPECT_EQ(WorldText::paintCount(), paints);

    struct Change {
        const char* what;
        void (*apply)(WorldText&);
    };
    // The changes pile up on the same t: the red text already has the new price, and so on. Each
    // row must lead to a look not painted before, or the n + 1 check could fail because an earlier
    // painting is reused.
    const Change changes[] = {
        {"text", [](WorldText& w) { w.text = "Kibble 5.49 unique-a"; }},
        {"colour", [](WorldText& w) { w.color = glm::vec4(1, 0, 0, 1); }},
        {"background", [](WorldText& w) { w.backgroundColor = glm::vec4(1, 1, 1, 1); }},
        {"alignment", [](WorldText& w) { w.alignment = TextAlignment::Left; }},
    };
    for (const Change& c : changes) {
        // Asked for before n is read, so that only a painting caused by the change itself is
        // counted.
        auto before = t.painted();
        std::uint64_t n = WorldText::paintCount();
        c.apply(t);
        auto after = t.painted();
        EXPECT_NE(after, before) << c.what;
        EXPECT_NE(after->key, before->key) << c.what;
        EXPECT_EQ(WorldText::paintCount(), n + 1) << c.what;
        EXPECT_EQ(t.painted(), after) << c.what << ": painted once, then reused";
        EXPECT_EQ(WorldText::paintCount(), n + 1) << c.what;
    }
}

TEST(RenderExtrasTest, TextQuadFitsItsLinesAndAlignment) {
    WorldText t;
    t.fontSize = 0.2f;
    t.text = "AB";
    glm::vec2 shortSize = t.quadSize();
    t.text = "ABABABAB";
    glm::vec2 longSize = t.quadSize();
    EXPECT_NEAR(shortSize.y, longSize.y, 1e-5f) << "one line is one line tall";
    // Four times the letters, but only 2.5 times the width is demanded: the margin is part of the
    // width and does not grow with the text.
    EXPECT_GT(longSize.x, shortSize.x * 2.5f);
    EXPECT_EQ(t.quadOffset(), glm::vec2(0.0f)) << "centred on the origin";
    t.text = "AB\nAB";
    EXPECT_NEAR(t.quadSize().y - shortSize.y, 0.2f, 1e-4f) << "a second line adds fontSize";
    t.alignment = TextAlignment::Left;
    // quadOffset is the quad's centre, so half the width to its left is the edge. The edge lies
    // 0.05 left of the origin and that margin brings the letters to the origin.
    float left = t.quadOffset().x - t.quadSize().x * 0.5f;
    EXPECT_NEAR(left, -0.05f, 1e-4f) << "left-aligned text starts at the origin after a small margin";

    // Letters are painted in their colour on a clear board; the margin stays clear.
    render::Image img = render::PaintText("H", glm::vec4(1, 0, 0, 1), glm::vec4(0.0f), 64, false);
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img.Get(0, 0).a, 0.0f);
    // The strongest alpha anywhere is taken, so the test does not depend on where the font places
    // the strokes of the H.
    float most = 0.0f;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) most = std::max(most, img.Get(x, y).a);
    EXPECT_GT(most, 0.9f);
    EXPECT_GT(render::PaintText("H", glm::vec4(1), glm::vec4(0, 0, 0, 1), 64, false).Get(0, 0).a, 0.99f) << "a board fills the margin";
}

TEST(RenderExtrasTest, BillboardFacesTheCameraAndKeepsItsPlace) {
    glm::mat4 object = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    // The camera stands 4 units from the object along +x. The -90 degree turn about y takes its +z
    // axis to -x, so it looks straight at the object.
    glm::mat4 cam = glm::translate(glm::mat4(1.0f), glm::vec3(5, 2, 3)) *
                    glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(0, 1, 0));
    glm::vec3 camForward = glm::normalize(glm::vec3(cam[2]));
    for (bool billboard : {false, true}) {
        glm::mat4 m = render::SpriteMatrix(object, glm::vec2(2.0f, 0.5f), billboard, cam);
        EXPECT_EQ(glm::vec3(m[3]), glm::vec3(1, 2, 3)) << billboard;
        // The lengths of the first two columns are the quad's width and height, whichever way it
        // is turned.
        EXPECT_NEAR(glm::length(glm::vec3(m[0])), 2.0f, 1e-5f);
        EXPECT_NEAR(glm::length(glm::vec3(m[1])), 0.5f, 1e-5f);
        // With w = 0 the translation drops out and only the direction is turned. For the billboard
        // the result has to be +x, back toward the camera.
        glm::vec3 facing = glm::normalize(glm::vec3(m * glm::vec4(0, 0, -1, 0)));  // the quad's visible side
        glm::vec3 want = billboard ? -camForward : glm::vec3(0, 0, -1);  // toward the camera, or the object's pose
        EXPECT_NEAR(glm::dot(facing, want), 1.0f, 1e-5f) << billboard;
    }
    auto quad = render::SpriteQuad();
    ASSERT_EQ(quad->triangleCount(), 2u);
    const auto& v = quad->vertices;
    // The cross product of two edges gives the side the first triangle winds toward. It has to
    // agree with the local -z used as the visible side above.
    glm::vec3 n = glm::cross(v[quad->indices[1]].position - v[quad->indices[0]].position,
                             v[quad->indices[2]].position - v[quad->indices[0]].position);
    EXPECT_LT(n.z, 0.0f) << "winds toward -z, the side it is seen from";
}
