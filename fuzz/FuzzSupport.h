#pragma once
// Shared by the fuzz targets: a scratch folder for the files an input becomes, and a quiet log.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace fuzz {

// A folder of its own for this process, on a RAM disk when there is one: every input is written to a
// file there, so the disk would otherwise set the pace. Removed at exit.
inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                                   : std::filesystem::temp_directory_path();
        std::string pattern = (base / "petshop-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a scratch folder");
            std::abort();
        }
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code removeEc;
            std::filesystem::remove_all(removeAtExit, removeEc);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// Empties `dir` (made when missing), keeping the folder itself.
inline void EmptyDir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeEc;
        std::filesystem::remove_all(it->path(), removeEc);
    }
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        std::perror("fuzz: cannot write an input file");
        std::abort();
    }
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The readers log every problem they find; at a hundred thousand inputs a second that is noise.
// PETSHOP_FUZZ_LOG=1 keeps the log (to replay one input and see what the reader made of it).
inline void QuietLog() {
    const char* keep = std::getenv("PETSHOP_FUZZ_LOG");
    if (!keep || std::string_view(keep) != "1") spdlog::set_level(spdlog::level::off);
}

// A broken promise of the reader under test: stops the run with the input saved as a crash.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzz
