#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "TestSupport.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"

namespace engine::storage {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Kind = PreferenceStore::Kind;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test gets a fresh folder, an empty save-store cache and a log it can read back.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
        SaveStore::ClearCache();
    }

    void TearDown() override { SaveStore::ClearCache(); }

    // Log lines containing every one of `parts`.
    int Logged(std::initializer_list<std::string> parts) const { return log_.Count(parts); }

    // Files next to `file` named "<its name><infix>...".
    static std::vector<fs::path> Siblings(const fs::path& file, const std::string& infix) {
        std::vector<fs::path> found;
        const std::string prefix = file.filename().string() + infix;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
        }
        return found;
    }

    TempDir tmp_{"petshop-storage"};
    fs::path dir_;
    CapturedLog log_{"%l %v"};
};

// ---- preference store ------------------------------------------------------------------------------

TEST_F(StorageTest, PreferencesRoundTripEveryKindBitForBitAcrossReopen) {
    const std::vector<float> floats = {
        0.1f, 23.45f, 1000.0f, 0.0f, -0.0f,
        std::numeric_limits<float>::denorm_min(), -1e-40f,  // denormals
        std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::bit_cast<float>(std::uint32_t{0x7fc12345}),  // a quiet NaN with a payload
    };
    const std::vector<int> ints = {0, -1, 7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    const std::vector<std::string> strings = {"", "Cat_Food", "grüße 🐟", std::string("nul\0inside", 10),
                                              std::string(10000, 'x')};
    const fs::path db = dir_ / "data" / "prefs.db";
    {
        PreferenceStore store(db);
        for (size_t n = 0; n < floats.size(); ++n) store.SetFloat(fmt::format("f{}", n), floats[n]);
        for (size_t n = 0; n < ints.size(); ++n) store.SetInt(fmt::format("i{}", n), ints[n]);
        for (size_t n = 0; n < strings.size(); ++n) store.SetString(fmt::format("s{}", n), strings[n]);
        store.SetInt("", 42);  // the empty key is a key like any other
    }
    PreferenceStore store(db);  // a fresh store reads only what reached the disk
    for (size_t n = 0; n < floats.size(); ++n) {
        const auto value = store.Get(fmt::format("f{}", n));
        ASSERT_TRUE(value) << n;
        EXPECT_EQ(value->kind, Kind::Float);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value->f), std::bit_cast<std::uint32_t>(floats[n]))
            << "float " << n << " (" << floats[n] << ")";
    }
    for (size_t n = 0; n < ints.size(); ++n) EXPECT_EQ(store.GetInt(fmt::format("i{}", n), 99), ints[n]);
    for (size_t n = 0; n < strings.size(); ++n) EXPECT_EQ(store.GetString(fmt::format("s{}", n), "?"), strings[n]);
    EXPECT_EQ(store.GetInt(""), 42);

    std::vector<std::string> keys;
    for (const auto& [key, value] : store.All()) keys.push_back(key);
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    EXPECT_EQ(keys.size(), floats.size() + ints.size() + strings.size() + 1);
}

TEST_F(StorageTest, PreferenceGettersReturnTheDefaultWhenAbsentOrOfAnotherKind) {
    PreferenceStore store(dir_ / "prefs.db");
    store.SetInt("int", 5);
    store.SetFloat("float", 2.5f);
    store.SetString("string", "text");
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    };
    const Case cases[] = {
        {"absent", 11, 1.5f, "def"},
        {"int", 5, 1.5f, "def"},
        {"float", 11, 2.5f, "def"},
        {"string", 11, 1.5f, "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.GetInt(c.key, 11), c.asInt) << c.key;
        EXPECT_EQ(store.GetFloat(c.key, 1.5f), c.asFloat) << c.key;
        EXPECT_EQ(store.GetString(c.key, "def"), c.asString) << c.key;
    }
    EXPECT_FALSE(store.HasKey("absent"));  // reading never writes
    EXPECT_FALSE(store.Get("absent"));

    store.SetString("int", "now a string");  // a set replaces the kind too
    EXPECT_EQ(store.GetInt("int", 11), 11);
    EXPECT_EQ(store.Get("int")->kind, Kind::String);
}

TEST_F(StorageTest, PreferenceDeletesAreWrittenThrough) {
    const fs::path db = dir_ / "prefs.db";
    {
        PreferenceStore store(db);
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetInt("c", 3);
        store.DeleteKey("b");
        store.DeleteKey("never there");
    }
    {
        PreferenceStore store(db);
        EXPECT_TRUE(store.HasKey("a"));
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_EQ(store.GetInt("c"), 3);
        store.DeleteAll();
    }
    EXPECT_TRUE(PreferenceStore(db).All().empty());
}

TEST_F(StorageTest, DamagedPreferenceDatabaseIsSetAsideAndRecreated) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage", std::string(3000, '\x5a')},
        {"sqlite-header-then-garbage", std::string("SQLite format 3\0", 16) + std::string(4080, '\x7f')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path db = dir_ / c.name / "prefs.db";
        fs::create_directories(db.parent_path());
        WriteBytes(db, c.bytes);
        {
            PreferenceStore store(db);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_TRUE(store.All().empty());
            store.SetInt("Cash", 5);
        }
        const auto aside = Siblings(db, ".corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), c.bytes);  // kept as it was, for a look later
        EXPECT_EQ(Logged({db.string(), aside[0].string()}), 1);
        EXPECT_EQ(PreferenceStore(db).GetInt("Cash"), 5);  // the new database is a real one
    }
}

TEST_F(StorageTest, PreferencesInAnUnwritableFolderAreKeptInMemoryAndLogged) {
    WriteBytes(dir_ / "file.txt", "a file, not a folder");
    const fs::path db = dir_ / "file.txt" / "sub" / "prefs.db";
    PreferenceStore store(db);
    EXPECT_FALSE(store.IsPersistent());
    store.SetFloat("Cash", 12.5f);
    EXPECT_EQ(store.GetFloat("Cash"), 12.5f);
    EXPECT_EQ(Logged({"error", (dir_ / "file.txt" / "sub").string()}), 1);
}

// A value counts as stored once SetInt has returned: the child reports each value after the call, the
// parent kills it at a random moment and reopens the store.
TEST_F(StorageTest, PreferenceSetSurvivesTheProcessBeingKilled) {
    const fs::path db = dir_ / "prefs.db";
    PreferenceStore(db).SetInt("Counter", 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayUs(500, 6000);
    int roundsWithWrites = 0;
    for (int round = 0; round < 25; ++round) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            PreferenceStore store(db);
            for (int value = store.GetInt("Counter") + 1; value < 1'000'000; ++value) {
                store.SetInt("Counter", value);
                if (write(channel[1], &value, sizeof value) != sizeof value) _exit(1);
            }
            _exit(0);
        }
        close(channel[1]);
        usleep(static_cast<useconds_t>(delayUs(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        int reported = -1;
        for (int value; read(channel[0], &value, sizeof value) == sizeof value;) reported = value;
        close(channel[0]);

        const int stored = PreferenceStore(db).GetInt("Counter", -1);
        if (reported >= 0) {
            ++roundsWithWrites;
            EXPECT_GE(stored, reported) << "round " << round;  // a returned set is never lost
            EXPECT_LE(stored, reported + 1) << "round " << round;  // at most the one set in flight
        }
    }
    EXPECT_GT(roundsWithWrites, 0);
    EXPECT_TRUE(Siblings(db, ".corrupt-").empty());
}

// ---- save store ------------------------------------------------------------------------------------

TEST_F(StorageTest, SaveKeepsInsertionOrderAndReplacingAKeyKeepsItsPlace) {
    const std::string file = (dir_ / "saves" / "ShelfData").string();
    EXPECT_FALSE(SaveStore::FileExists(file));
    const ordered_json level = {{"shopLevel", 2}, {"currentTarget", 150.5}, {"name", "Pets"}};
    SaveStore::Save(file, "Zebra1", "int", 1);
    SaveStore::Save(file, "SHOPLEVEL_", "ShopLevel", level);
    SaveStore::Save(file, "Apple3", "int", 3);
    SaveStore::Save(file, "Zebra1", "int", 10);
    SaveStore::SaveMany(file, {{"Middle", "int", 4}, {"SHOPLEVEL_", "ShopLevel", {{"shopLevel", 3}}}});

    SaveStore::ClearCache();  // what follows comes from the file
    EXPECT_TRUE(SaveStore::FileExists(file));
    EXPECT_TRUE(SaveStore::KeyExists(file, "Apple3"));
    EXPECT_FALSE(SaveStore::KeyExists(file, "Apple"));
    EXPECT_EQ(SaveStore::GetKeys(file), (std::vector<std::string>{"Zebra1", "SHOPLEVEL_", "Apple3", "Middle"}));
    const auto entry = SaveStore::Load(file, "SHOPLEVEL_");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "ShopLevel");
    EXPECT_EQ(entry->value, (ordered_json{{"shopLevel", 3}}));
    EXPECT_FALSE(SaveStore::Load(file, "missing"));
    EXPECT_EQ(SaveStore::ReadAll(file).dump(), R"({"Zebra1":10,"SHOPLEVEL_":{"shopLevel":3},"Apple3":3,"Middle":4})");
    EXPECT_TRUE(SaveStore::ReadAll((dir_ / "saves" / "Absent").string()).is_null());

    const auto raw = ordered_json::parse(ReadBytes(file));
    EXPECT_EQ(raw["format"], "petshop-save");
    EXPECT_EQ(raw["version"], 1);
    EXPECT_EQ(raw["entries"][0], (ordered_json{{"key", "Zebra1"}, {"type", "int"}, {"value", 10}}));
}

TEST_F(StorageTest, DeleteKeyRemovesOnlyThatKey) {
    const std::string file = (dir_ / "CrateData").string();
    SaveStore::SaveMany(file, {{"a", "int", 1}, {"b", "int", 2}, {"c", "int", 3}});
    SaveStore::DeleteKey(file, "b");
    SaveStore::DeleteKey(file, "never there");
    SaveStore::ClearCache();
    EXPECT_EQ(SaveStore::GetKeys(file), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(SaveStore::KeyExists(file, "b"));
    SaveStore::DeleteKey(file, "a");
    SaveStore::DeleteKey(file, "c");
    SaveStore::ClearCache();
    EXPECT_TRUE(SaveStore::FileExists(file));  // an emptied file is still a file
    EXPECT_TRUE(SaveStore::GetKeys(file).empty());
}

TEST_F(StorageTest, UnreadableSaveFileIsSetAsideLoggedAndCountsAsAbsent) {
    const std::string valid =
        R"({"format": "petshop-save", "version": 1, "entries": [{"key": "k", "type": "int", "value": 1}]})";
    struct Case {
        const char* name;
        std::string contents;
        const char* reason;
    };
    const Case cases[] = {
        {"not JSON", "shelf=3", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"truncated", valid.substr(0, valid.size() / 2), "not valid JSON"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"no format", R"({"version": 1, "entries": []})", "format"},
        {"other format", R"({"format": "other", "version": 1, "entries": []})", "format"},
        {"no version", R"({"format": "petshop-save", "entries": []})", "version"},
        {"newer version", R"({"format": "petshop-save", "version": 2, "entries": []})", "unknown version 2"},
        {"no entries", R"({"format": "petshop-save", "version": 1})", "entries"},
    };
    const fs::path file = dir_ / "ShopLevel";
    size_t setAside = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int loggedBefore = Logged({"error", file.string(), c.reason});
        WriteBytes(file, c.contents);
        SaveStore::ClearCache();
        EXPECT_FALSE(SaveStore::FileExists(file.string()));
        EXPECT_FALSE(SaveStore::KeyExists(file.string(), "k"));
        EXPECT_FALSE(SaveStore::Load(file.string(), "k"));
        EXPECT_FALSE(fs::exists(file));
        // Every bad version is kept, even several within the same second.
        const auto aside = Siblings(file, ".corrupt-");
        ASSERT_EQ(aside.size(), ++setAside);
        EXPECT_EQ(std::count_if(aside.begin(), aside.end(),
                                [&](const fs::path& p) { return ReadBytes(p) == c.contents; }),
                  1);
        EXPECT_EQ(Logged({"error", file.string(), c.reason}), loggedBefore + 1);
    }
    SaveStore::Save(file.string(), "k", "int", 2);  // the game carries on with a fresh file
    SaveStore::ClearCache();
    EXPECT_EQ(SaveStore::Load(file.string(), "k")->value, 2);
}

TEST_F(StorageTest, SaveStoreSeesChangesMadeToTheFileBehindItsBack) {
    const fs::path file = dir_ / "ShelfPool";
    SaveStore::Save(file.string(), "pool", "int", 1);
    ASSERT_EQ(SaveStore::Load(file.string(), "pool")->value, 1);  // now cached
    WriteBytes(file,
               R"({"format": "petshop-save", "version": 1, "entries": [{"key": "other", "type": "int", "value": 12}]})");
    EXPECT_EQ(SaveStore::GetKeys(file.string()), (std::vector<std::string>{"other"}));
    fs::remove(file);
    EXPECT_FALSE(SaveStore::FileExists(file.string()));
}

TEST_F(StorageTest, SaveWorksInAFolderWhoseNameEndsInASpace) {
    const std::string file = dir_.string() + "/petshop /ShopLevel";
    SaveStore::Save(file, "SHOPLEVEL_", "ShopLevel", {{"shopLevel", 4}});
    SaveStore::ClearCache();
    EXPECT_EQ(SaveStore::Load(file, "SHOPLEVEL_")->value, (ordered_json{{"shopLevel", 4}}));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "petshop " / "ShopLevel"));
    EXPECT_FALSE(fs::exists(dir_ / "petshop"));
}

TEST_F(StorageTest, UnwritableSaveFolderIsLoggedOnceAndNothingThrows) {
    WriteBytes(dir_ / "file.txt", "a file, not a folder");
    const std::string folder = (dir_ / "file.txt" / "sub").string();
    EXPECT_NO_THROW({
        SaveStore::Save(folder + "/ShelfData", "a", "int", 1);
        SaveStore::Save(folder + "/ShelfData", "b", "int", 2);
        SaveStore::SaveMany(folder + "/CrateData", {{"c", "int", 3}});
        SaveStore::DeleteKey(folder + "/ShelfData", "a");
    });
    EXPECT_FALSE(SaveStore::FileExists(folder + "/ShelfData"));
    EXPECT_FALSE(SaveStore::KeyExists(folder + "/ShelfData", "b"));
    EXPECT_EQ(Logged({"error", folder}), 1);
}

TEST_F(StorageTest, BatchDefersWritesUntilTheOutermostBatchEnds) {
    const std::string shelves = (dir_ / "ShelfData").string();
    const std::string crates = (dir_ / "CrateData").string();
    SaveStore::Save(crates, "old", "int", 0);
    const std::string cratesBefore = ReadBytes(crates);
    {
        SaveStore::Batch outer;
        {
            SaveStore::Batch inner;
            SaveStore::Save(shelves, "Shelf1", "ShelfData", {{"items", 3}});
            SaveStore::Save(crates, "Crate1", "CrateData", {{"items", 5}});
        }
        SaveStore::Save(shelves, "Shelf2", "ShelfData", {{"items", 4}});
        EXPECT_FALSE(fs::exists(shelves));  // nothing written while the batch lasts...
        EXPECT_EQ(ReadBytes(crates), cratesBefore);
        EXPECT_EQ(SaveStore::GetKeys(shelves), (std::vector<std::string>{"Shelf1", "Shelf2"}));  // ...but readable
    }
    SaveStore::ClearCache();
    EXPECT_EQ(SaveStore::GetKeys(shelves), (std::vector<std::string>{"Shelf1", "Shelf2"}));
    EXPECT_EQ(SaveStore::GetKeys(crates), (std::vector<std::string>{"old", "Crate1"}));
}

// A child rewrites a file over and over, each version with one generation number in every entry; it is
// killed at random moments. The file must always be one whole version: the old one or a new one.
TEST_F(StorageTest, SaveFileIsNeverTornWhenTheWriterIsKilled) {
    const fs::path file = dir_ / "ShelfData";
    constexpr size_t kEntries = 200;
    const auto version = [](long generation) {
        std::vector<std::tuple<std::string, std::string, ordered_json>> entries;
        for (size_t n = 0; n < kEntries; ++n) {
            entries.emplace_back("Shelf" + std::to_string(n), "int", generation);
        }
        return entries;
    };
    // The generation all entries carry, or -1 when the file is not one whole version.
    const auto generationOnDisk = [&]() -> long {
        try {
            const auto doc = ordered_json::parse(ReadBytes(file));
            if (doc.at("format") != "petshop-save" || doc.at("version") != 1 || doc.at("entries").size() != kEntries) {
                return -1;
            }
            const long generation = doc["entries"][0].at("value").get<long>();
            for (const auto& entry : doc["entries"]) {
                if (entry.at("value") != generation) return -1;
            }
            return generation;
        } catch (const std::exception&) {
            return -1;
        }
    };

    SaveStore::SaveMany(file.string(), version(0));
    // What a child's first write costs (read the file, write it anew) sets the range of kill moments,
    // from early in that write to into the next one, whatever the build type.
    SaveStore::ClearCache();
    const auto start = std::chrono::steady_clock::now();
    SaveStore::SaveMany(file.string(), version(0));
    const long cycleUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delayUs(100, std::max(1000L, cycleUs * 3 / 2));
    long previous = 0;
    int changed = 0;
    for (long round = 1; round <= 200; ++round) {
        const long first = round * 1'000'000;  // this child's generations: first, first + 1, ...
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (long generation = first; generation < first + 100'000; ++generation) {
                SaveStore::SaveMany(file.string(), version(generation));
            }
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delayUs(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const long now = generationOnDisk();
        ASSERT_TRUE(now == previous || (now >= first && now < first + 100'000))
            << "round " << round << ": found generation " << now << ", expected " << previous << " or newer";
        changed += now != previous;
        previous = now;
    }
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(Siblings(file, ".corrupt-").empty());
    SaveStore::Save(file.string(), "Shelf0", "int", 1);  // the next save sweeps up killed writers' temporaries
    EXPECT_TRUE(Siblings(file, ".tmp-").empty());
}

}  // namespace
}  // namespace engine::storage
