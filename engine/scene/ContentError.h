#pragma once
#include <string>
#include <vector>

namespace engine::scene {

// One problem found in a content file: the file, the place inside it (a path such as
// "objects[3].components[1].fillSpeed", or "line 4, column 7" for unreadable JSON) and what is wrong.
struct ContentError {
    std::string file;
    std::string where;
    std::string message;

    // "content/scenes/Gameplay.json: objects[3].components[1].fillSpeed: expected a number, got a string"
    std::string ToString() const;
    bool operator==(const ContentError&) const = default;
};

// Appends unless the same problem is already listed (a template used twice reports its faults once).
void AddError(std::vector<ContentError>& errors, ContentError e);
void AddErrors(std::vector<ContentError>& errors, const std::vector<ContentError>& more);
// Each problem on its own error log line, followed by what the game does about it.
void LogErrors(const std::vector<ContentError>& errors,
               const std::string& instead = "the faulty part is left out or at its default");

}  // namespace engine::scene
