/*
 * Sets up the default spdlog logger, writing to standard error and, when a path is given, to a
 * file too. A file that cannot be opened leaves standard error working.
 */
#include "engine/core/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine::log {

void Init(const std::filesystem::path& logFile) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    if (!logFile.empty()) {
        try {
            // True truncates the file, so each Init starts it empty.
            sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile.string(), true));
        } catch (const std::exception& e) {
            fprintf(stderr, "log: cannot open the log file %s (%s); logging to standard error only\n", logFile.c_str(),
                    e.what());
        }
    }
    auto logger = std::make_shared<spdlog::logger>("petshop", sinks.begin(), sinks.end());
    logger->set_pattern("[%H:%M:%S.%e] [%l] %v");
    // Warnings and worse are flushed at once; lower levels may wait in the file buffer.
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(logger);
}

void SetQuiet(bool quiet) { spdlog::set_level(quiet ? spdlog::level::warn : spdlog::level::info); }

}  // namespace engine::log
