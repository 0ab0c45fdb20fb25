#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/reflect/Reflect.h"

// The colours and heights customers are dressed from. PersonLook picks one entry of each list per
// person, so a short list means more people dressed alike and fewer materials to draw.
class PersonPalette : public engine::Asset {
public:
    std::vector<glm::vec4> skinTones;
    std::vector<glm::vec4> hairColours;
    std::vector<glm::vec4> topColours;
    std::vector<glm::vec4> bottomColours;
    std::vector<glm::vec4> shoeColours;
    std::vector<glm::vec4> hatColours;
    glm::vec4 eyeColour{0.13f, 0.1f, 0.09f, 1.0f};
    std::vector<float> heights;  // scale of the whole figure; 1 is about 1.78 m to the top of the head
};
