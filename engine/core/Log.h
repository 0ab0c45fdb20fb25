#pragma once
#include <filesystem>

#include <spdlog/spdlog.h>

namespace engine::log {

// Standard error always; also a log file in the data directory once it is known.
void Init(const std::filesystem::path& logFile = {});
void SetQuiet(bool quiet);

}  // namespace engine::log
