#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine::render {

// An RGBA8 picture on the CPU, rows from the top; values are sRGB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255) {}
    bool empty() const { return width <= 0 || height <= 0; }
    glm::vec4 Get(int x, int y) const;
    void Set(int x, int y, const glm::vec4& rgba);  // 0..1, clamped
};

// Textures generated on the CPU from a short recipe: "name[:number|#colour]...", e.g. "checker:8",
// "tiles:4:#e9dfcc:#b5a795", "wood", "stripes:6:#f4d06f:#fff7e6". Numbers and colours fill each
// generator's parameters in order; what is left out keeps its default. They tile seamlessly.
//
//   checker  cells, colour a, colour b            tiles   tiles per side, tile, grout, alternate tile
//   wood     planks, wood colour                  boards  boards, paint colour (grooved panelling)
//   brick    rows, brick, mortar                  paint   colour (plaster with a faint roller texture)
//   noise    scale, colour a, colour b            stripes count, colour a, colour b (along v)
//   metal    colour (brushed)                     grass   colour
//   mat      colour, border colour (a door mat with a paw print; tile it once over the mat)
//   paw      background, print colour (a paw print sign)
//   gradient top colour, bottom colour
//   text     "text:PET SHOP:4:1:#bg:#fg": words, then aspect (width / height), the emblem before the
//            words (0 none, 1 paw, 2 heart, 3 fish, 4 bone, 5 star), board colour, letter colour: a
//            painted sign (use fitTexture so it spans the face)
//   reef     water top, water bottom, rock, weed (an aquarium backdrop; spans the face once)
//   fish     depth (hundredths of the length), bands, body, fin, band colour (a fish side-on on a
//            clear ground, for pictures)
namespace textures {
// The picture of a recipe; an empty image (and error set) for an unknown name or a bad argument.
Image Generate(const std::string& recipe, std::string* error = nullptr);
bool IsProcedural(const std::string& recipe);
const std::vector<std::string>& Names();
}  // namespace textures

// A PNG (or anything stb_image reads); empty with error set when it cannot be read.
Image LoadImageFile(const std::filesystem::path& file, std::string* error = nullptr);

// Where texture files named in materials are looked up (default: the content folder).
std::filesystem::path& TextureRoot();

// A material's texture: a procedural recipe, else a file under TextureRoot().
Image LoadTexture(const std::string& recipe, std::string* error = nullptr);


// The bold face signs and world text are lettered in (the same family the UI uses); null if missing.
const std::vector<unsigned char>* SignFont();
// Code points of a UTF-8 string (malformed bytes pass through as themselves).
std::vector<int> DecodeUtf8(const std::string& s);

}  // namespace engine::render
