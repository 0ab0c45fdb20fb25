#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "TestSupport.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveRehearsal.h"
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

// Runs `check` in a child process that cannot write where it has no permission (root drops to
// "nobody" first, as permissions do not bind root). Returns the child's exit status, or -1 when
// there is no way to run it so.
int RunUnprivileged(const std::function<int()>& check) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return -2;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// A pid that no process has: a child that has already ended.
pid_t DeadPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Each test gets a fresh folder, an empty save-store cache and a log it can read back.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
        SaveStore::ClearCache();
    }

    void TearDown() override {
        SaveStore::ClearCache();
        SaveStore::SetWritable(true);
    }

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
    // A real database whose header names a schema format SQLite does not know (only 1 to 4 exist).
    const std::string unknownFormat = [&] {
        const fs::path made = dir_ / "made" / "prefs.db";
        PreferenceStore(made).SetInt("Cash", 1);
        std::string bytes = ReadBytes(made);
        bytes[47] = 6;  // the schema format number, bytes 44 to 47, big-endian
        return bytes;
    }();
    // The same with a write version SQLite does not know: it would open the file read-only.
    std::string unknownWriteVersion = unknownFormat;
    unknownWriteVersion[47] = 4;
    unknownWriteVersion[18] = '\xfa';
    const Case cases[] = {
        {"garbage", std::string(3000, '\x5a')},
        {"sqlite-header-then-garbage", std::string("SQLite format 3\0", 16) + std::string(4080, '\x7f')},
        {"unknown-schema-format", unknownFormat},
        {"unknown-write-version", unknownWriteVersion},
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

// A data folder that cannot be written still holds the player's progress: it is read, sets last for
// the session, nothing on disk changes, and it is said once (by the store itself only when nobody told it).
TEST_F(StorageTest, PreferencesInAReadOnlyFolderAreReadAndNotWritten) {
    struct Case {
        const char* name;
        PreferenceStore::Access access;
        bool needsUnwritableFolder;
        int storeLogLines;
    };
    const Case cases[] = {
        {"told by the caller", PreferenceStore::Access::ReadOnly, false, 0},
        {"found by the store", PreferenceStore::Access::ReadWrite, true, 1},
    };
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        const fs::path db = folder / "prefs.db";
        fs::create_directories(folder);
        {
            PreferenceStore store(db);
            store.SetInt("IsTutorialComplete", 1);
            store.SetFloat("Cash", 812.5f);
        }
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        const std::string bytes = ReadBytes(db);
        // Exit status bits name what went wrong in the child.
        const int status = RunUnprivileged([&] {
            CapturedLog childLog{"%v"};
            int faults = 0;
            {
                PreferenceStore store(db, c.access);
                if (!store.IsReadOnly() || store.IsPersistent()) faults |= 1;
                if (store.GetInt("IsTutorialComplete") != 1 || store.GetFloat("Cash") != 812.5f) faults |= 2;
                store.SetFloat("Cash", 10.0f);
                if (store.GetFloat("Cash") != 10.0f) faults |= 4;  // the session goes on with its changes
            }
            if (PreferenceStore(db, c.access).GetFloat("Cash") != 812.5f) faults |= 8;
            if (childLog.Count({"PreferenceStore"}) != 2 * c.storeLogLines) faults |= 16;
            return faults;
        });
        if (status == -1) GTEST_SKIP() << "cannot run a process without write permission here";
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(status, 0) << "fault bits (1 mode, 2 values, 4 session, 8 disk, 16 log)";
        EXPECT_EQ(ReadBytes(db), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no -wal, -shm
        EXPECT_EQ(PreferenceStore(db).GetFloat("Cash"), 812.5f);
    }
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
        // The kill moment counts from the first set, not from the fork: opening the store can take
        // longer than the whole range on a busy machine, and then no round would kill a writer.
        int reported = -1;
        if (read(channel[0], &reported, sizeof reported) != sizeof reported) reported = -1;
        usleep(static_cast<useconds_t>(delayUs(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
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
        {"number no double holds",
         R"({"format": "petshop-save", "version": 1, "entries": [{"key": "k", "type": "int", "value": 1e400}]})",
         "not valid JSON"},
        {"nested 100000 deep",
         R"({"format": "petshop-save", "version": 1, "entries": [{"key": "k", "type": "int", "value": )" +
             std::string(100000, '[') + std::string(100000, ']') + "}]}",
         "nested deeper"},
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

// "What would a save write now": the changes are seen inside, and afterwards neither the disk nor a
// read shows any of them, a new file, a deleted key and a batch opened inside included.
TEST_F(StorageTest, RehearsalShowsItsChangesAndLeavesNothingBehind) {
    const std::string crates = (dir_ / "CrateData").string();
    const std::string shelves = (dir_ / "ShelfData").string();
    SaveStore::Save(crates, "Crate1", "CrateData", {{"items", 5}});
    SaveStore::Save(crates, "Crate2", "CrateData", {{"items", 7}});
    const std::string before = ReadBytes(crates);
    {
        SaveRehearsal rehearsal;
        SaveStore::Save(crates, "Crate1", "CrateData", {{"items", 1}});
        SaveStore::DeleteKey(crates, "Crate2");
        {
            SaveStore::Batch inner;
            SaveStore::Save(shelves, "Shelf1", "ShelfData", {{"items", 3}});
        }
        EXPECT_EQ(SaveStore::ReadAll(crates), (nlohmann::ordered_json{{"Crate1", {{"items", 1}}}}));
        EXPECT_TRUE(SaveStore::FileExists(shelves));
    }
    EXPECT_EQ(ReadBytes(crates), before);
    EXPECT_FALSE(fs::exists(shelves));
    EXPECT_FALSE(SaveStore::FileExists(shelves));
    EXPECT_EQ(SaveStore::Load(crates, "Crate1")->value, (nlohmann::ordered_json{{"items", 5}}));
    EXPECT_EQ(SaveStore::GetKeys(crates), (std::vector<std::string>{"Crate1", "Crate2"}));
    SaveStore::Save(crates, "Crate3", "CrateData", {{"items", 2}});  // saving works as before afterwards
    SaveStore::ClearCache();
    EXPECT_EQ(SaveStore::GetKeys(crates), (std::vector<std::string>{"Crate1", "Crate2", "Crate3"}));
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

// The files of one batch, in two folders as the game's are (the shop level lives in "<data> /").
struct BatchFiles {
    std::vector<std::string> paths;
    explicit BatchFiles(const fs::path& dir)
        : paths{(dir / "data" / "CrateData").string(), (dir / "data" / "ShelfData").string(),
                (dir / "data " / "ShopLevel").string()} {}

    // One pause's burst: every record of every file carries `generation`.
    void Save(long generation, size_t records) const {
        SaveStore::Batch batch;
        for (const std::string& path : paths) {
            for (size_t n = 0; n < records; ++n) SaveStore::Save(path, "K" + std::to_string(n), "int", generation);
        }
    }

    // The generation every record of every file has, or -1 when they differ or a file is missing.
    long Generation(size_t records) const {
        long found = -2;
        for (const std::string& path : paths) {
            const ordered_json all = SaveStore::ReadAll(path);
            if (!all.is_object() || all.size() != records) return -1;
            for (const auto& [key, value] : all.items()) {
                if (found == -2) found = value.get<long>();
                if (value != found) return -1;
            }
        }
        return found;
    }

    // Files a save in progress has in the folders: staged copies, commit records, links, temporaries.
    size_t InFlight() const {
        std::set<fs::path> folders;
        for (const std::string& path : paths) folders.insert(fs::path(path).parent_path());
        size_t count = 0;
        for (const fs::path& folder : folders) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                count += name.find(".staged-") != std::string::npos || name.starts_with("save-commit-") ||
                         name.find(".tmp-") != std::string::npos;
            }
        }
        return count;
    }
};

// Whatever moment the writer dies at, a start reads every file of the last burst from the same burst:
// never a crate from one pause with the shelf of another. PETSHOP_KILL_ROUNDS sets a longer run.
TEST_F(StorageTest, BatchIsCommittedWholeWhenTheWriterIsKilled) {
    const char* roundsSetting = std::getenv("PETSHOP_KILL_ROUNDS");
    const long rounds = roundsSetting ? std::max(1L, std::atol(roundsSetting)) : 60;
    constexpr size_t kRecords = 300;
    const BatchFiles files(dir_);
    files.Save(0, kRecords);
    SaveStore::ClearCache();
    const auto start = std::chrono::steady_clock::now();
    files.Save(0, kRecords);
    const long cycleUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::mt19937 random(4242);
    std::uniform_int_distribution<long> delayUs(100, std::max(1000L, cycleUs * 3 / 2));
    long previous = 0;
    int changed = 0, midWrite = 0;
    for (long round = 1; round <= rounds; ++round) {
        const long first = round * 1'000'000;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (long generation = first; generation < first + 100'000; ++generation) files.Save(generation, kRecords);
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delayUs(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        midWrite += files.InFlight() > 0;
        SaveStore::ClearCache();  // as a new start would
        const long now = files.Generation(kRecords);
        ASSERT_TRUE(now == previous || (now >= first && now < first + 100'000))
            << "round " << round << ": found generation " << now << ", expected " << previous << " or newer";
        EXPECT_EQ(files.InFlight(), 0u) << "round " << round;  // the start settled what the kill left
        changed += now != previous;
        previous = now;
    }
    std::printf("%ld rounds, %d killed mid-write, %d with a newer set, 0 inconsistent\n", rounds, midWrite, changed);
    EXPECT_GT(changed, 0);
    EXPECT_GT(midWrite, 0);  // else the kills never tested a commit in flight
    for (const std::string& path : files.paths) EXPECT_TRUE(Siblings(path, ".corrupt-").empty());
}

// The moments a two-folder commit can be cut at, in the order a save passes them.
enum class CutAt { Staged, Linked, Committed, OneRenamed, AllRenamed, LinkRemoved };

std::string SaveFileWith(long generation) {
    return fmt::format(R"({{"format": "petshop-save", "version": 1, "entries": [{{"key": "K0", "type": "int", "value": {}}}]}})",
                       generation);
}

// Leaves on disk what a writer of batch `batch` killed at `cut` leaves: the files at generation 1 and
// their replacements at generation 2, the commit record in the first folder.
void LeaveInterruptedCommit(const BatchFiles& files, const std::string& batch, CutAt cut) {
    const fs::path home = fs::path(files.paths[0]).parent_path();
    const fs::path other = fs::path(files.paths[2]).parent_path();
    ordered_json list = ordered_json::array();
    for (const std::string& path : files.paths) {
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, SaveFileWith(1));
        WriteBytes(path + ".staged-" + batch, SaveFileWith(2));
        const std::string target = fs::path(path).lexically_relative(home).string();
        list.push_back({{"target", target}, {"staged", target + ".staged-" + batch}});
    }
    if (cut >= CutAt::Linked && cut < CutAt::LinkRemoved) {
        WriteBytes(other / ("save-commit-" + batch + ".link"),
                   ordered_json{{"record", "../" + home.filename().string() + "/save-commit-" + batch}}.dump());
    }
    if (cut >= CutAt::Committed) {
        WriteBytes(home / ("save-commit-" + batch), ordered_json{{"format", "petshop-save-commit"}, {"files", list}}.dump());
    }
    const size_t renamed = cut == CutAt::OneRenamed ? 1 : cut >= CutAt::AllRenamed ? files.paths.size() : 0;
    for (size_t n = 0; n < renamed; ++n) fs::rename(files.paths[n] + ".staged-" + batch, files.paths[n]);
}

// What a start makes of each of those moments; the writer is dead.
TEST_F(StorageTest, InterruptedCommitIsRolledForwardOnlyPastItsCommitPoint) {
    struct Case {
        const char* name;
        CutAt cut;
        long expected;  // the generation read back
    };
    const Case cases[] = {
        {"staged", CutAt::Staged, 1},           {"linked", CutAt::Linked, 1},
        {"committed", CutAt::Committed, 2},     {"one file renamed", CutAt::OneRenamed, 2},
        {"all renamed", CutAt::AllRenamed, 2},  {"link removed", CutAt::LinkRemoved, 2},
    };
    const std::string batch = std::to_string(DeadPid()) + "-0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchFiles files(dir_ / c.name);
        LeaveInterruptedCommit(files, batch, c.cut);
        SaveStore::ClearCache();
        // The shop level is read first, from the folder without the commit record: it must know.
        EXPECT_EQ(SaveStore::Load(files.paths[2], "K0")->value, c.expected);
        EXPECT_EQ(files.Generation(1), c.expected);
        EXPECT_EQ(files.InFlight(), 0u);
    }
}

// A damaged or hand-made link that names some other file: that file is neither moved aside nor
// removed, and the folder's save files still read.
TEST_F(StorageTest, CommitLinkNamingAnotherFileLeavesThatFileAlone) {
    const fs::path folder = dir_ / "data";
    fs::create_directories(folder);
    WriteBytes(dir_ / "notes.txt", "not a commit record");
    const std::string batch = std::to_string(DeadPid()) + "-0";
    WriteBytes(folder / ("save-commit-" + batch + ".link"), ordered_json{{"record", "../notes.txt"}}.dump());
    WriteBytes(folder / "ShelfData", SaveFileWith(3));
    SaveStore::ClearCache();
    EXPECT_EQ(SaveStore::Load((folder / "ShelfData").string(), "K0")->value, 3);
    EXPECT_EQ(ReadBytes(dir_ / "notes.txt"), "not a commit record");
    EXPECT_FALSE(fs::exists(folder / ("save-commit-" + batch + ".link")));  // a dead writer's link goes
}

// A kill just past the commit point, then a start in a folder that has become read-only: the new set
// is read from the staged files, nothing is written, and a later writable start finishes the commit.
TEST_F(StorageTest, CommittedSaveInAReadOnlyFolderIsReadFromItsStagedFiles) {
    const BatchFiles files(dir_);
    LeaveInterruptedCommit(files, std::to_string(DeadPid()) + "-0", CutAt::OneRenamed);
    const std::string lastFile = ReadBytes(files.paths[2]);
    const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_, readable | fs::perms::owner_write);
    for (const fs::path& folder : {dir_ / "data", dir_ / "data "}) fs::permissions(folder, readable);
    const int status = RunUnprivileged([&] {
        SaveStore::ClearCache();
        SaveStore::SetWritable(false);
        int faults = files.Generation(1) == 2 ? 0 : 1;
        files.Save(5, 1);  // dropped
        SaveStore::ClearCache();
        faults |= files.Generation(1) == 2 ? 0 : 2;
        return faults;
    });
    for (const fs::path& folder : {dir_ / "data", dir_ / "data "}) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    if (status == -1) GTEST_SKIP() << "cannot run a process without write permission here";
    EXPECT_EQ(status, 0) << "fault bits (1 read, 2 after a dropped save)";
    EXPECT_EQ(ReadBytes(files.paths[2]), lastFile);  // the old file, untouched
    EXPECT_GT(files.InFlight(), 0u);
    SaveStore::ClearCache();
    EXPECT_EQ(files.Generation(1), 2);
    EXPECT_EQ(files.InFlight(), 0u);
}

}  // namespace
}  // namespace engine::storage
