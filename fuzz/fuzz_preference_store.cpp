// The preference store over any bytes as its database file: it must serve what it can read, set a
// damaged file aside and start fresh, and never crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <sqlite3.h>

#include "engine/storage/PreferenceStore.h"
#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;
using engine::storage::PreferenceStore;

namespace {

// Every value the store serves is one of its three kinds, readable through its own getter.
void ReadEverything(const PreferenceStore& store) {
    for (const auto& [key, value] : store.All()) {
        if (!store.HasKey(key)) fuzz::Broken("a listed key is not there");
        switch (value.kind) {
            case PreferenceStore::Kind::Int:
                if (store.GetInt(key, value.i ^ 1) != value.i) fuzz::Broken("an int reads back otherwise");
                break;
            case PreferenceStore::Kind::Float: {
                const float f = store.GetFloat(key, 0);
                if (std::memcmp(&f, &value.f, sizeof f) != 0) fuzz::Broken("a float reads back otherwise");
                break;
            }
            case PreferenceStore::Kind::String:
                if (store.GetString(key, "\x01") != value.s) fuzz::Broken("a string reads back otherwise");
                break;
            default: fuzz::Broken("a value of no kind");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    // SQLite's per-connection lookaside block and its page buffers are large allocations the address
    // sanitizer fills and poisons on every open; pages from one fixed pool and no lookaside run the
    // same store code several times as often. SQLite itself is not what is fuzzed here.
    static constexpr int kPageSlot = 4096 + 512;  // the largest page the seeds use, plus its header
    static constexpr int kPages = 256;
    alignas(8) static unsigned char pool[kPageSlot * kPages];
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, pool, kPageSlot, kPages);
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path dir = fuzz::ScratchDir() / "prefs";
    fuzz::EmptyDir(dir);
    const fs::path file = dir / "prefs.db";
    fuzz::WriteFile(file, bytes);
    // The last byte's lowest bit picks how the file is opened, so each input costs one open: read
    // only, as in a folder that cannot be written, or as the game opens it.
    if (size > 0 && (data[size - 1] & 1)) {
        PreferenceStore store(file, PreferenceStore::Access::ReadOnly);
        ReadEverything(store);
        if (store.IsPersistent()) fuzz::Broken("a read-only store claims to keep its sets");
        return 0;
    }
    PreferenceStore store(file);
    ReadEverything(store);
    // Whatever the file was, the game's store keeps a set from now on.
    store.SetInt("fuzz-probe", 7);
    if (!store.IsPersistent() || store.GetInt("fuzz-probe") != 7)
        fuzz::Broken("the store gave up on a folder it can write");
    return 0;
}
