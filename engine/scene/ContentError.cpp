/*
 * Builds and prints lists of content problems; AddErrors passes each entry through AddError, so
 * merging keeps the order of first appearance and adds nothing equal to an entry already listed.
 */
#include "engine/scene/ContentError.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace engine::scene {

std::string ContentError::ToString() const {
    std::string s = file;
    if (!where.empty()) s += ": " + where;
    return s + ": " + message;
}

void AddError(std::vector<ContentError>& errors, ContentError e) {
    if (std::find(errors.begin(), errors.end(), e) == errors.end()) errors.push_back(std::move(e));
}

void AddErrors(std::vector<ContentError>& errors, const std::vector<ContentError>& more) {
    for (const ContentError& e : more) AddError(errors, e);
}

void LogErrors(const std::vector<ContentError>& errors, const std::string& instead) {
    for (const ContentError& e : errors) spdlog::error("content: {}; {}", e.ToString(), instead);
}

}  // namespace engine::scene
