/*
 * Gives typed access to the player's saved preferences, each under a fixed string key with a
 * default. The accessors go through small helpers that fetch the current PreferenceStore on each
 * call, so the game can run before a store is open: reads then give defaults and writes vanish.
 * Cash and ProfitToken are also checked on reading. KnownKeys lists the fixed keys with their
 * kinds and defaults, while per-item and daily-reward keys are built or passed in at run time and
 * are not listed.
 */
#include "game/model/PrefKeys.h"

#include <cmath>
#include <string>
#include <type_traits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

using engine::storage::PreferenceStore;

namespace {

// Null means that no store is open, and callers must test for it. The store is looked up afresh
// each time, so one opened later is used from the next call on.
PreferenceStore* Store() {
    PreferenceStore* store = PreferenceStore::Current();
    if (!store) {
        // Shared by all calls, so the error is logged once per run and not on every read.
        static bool reported = false;
        if (!reported)
            spdlog::error("prefs: used before a preference store was opened; reads give defaults and writes are dropped");
        reported = true;
    }
    return store;
}

int GetInt(const char* key, int def) {
    PreferenceStore* s = Store();
    return s ? s->GetInt(key, def) : def;
}
float GetFloat(const char* key, float def) {
    PreferenceStore* s = Store();
    return s ? s->GetFloat(key, def) : def;
}
// Takes a std::string because run-time keys come through here as well as literals; the float
// helpers only serve literal keys.
void SetInt(const std::string& key, int value) {
    if (PreferenceStore* s = Store()) s->SetInt(key, value);
}
void SetFloat(const char* key, float value) {
    if (PreferenceStore* s = Store()) s->SetFloat(key, value);
}
// Money must be a finite amount of at least 0: anything else (a damaged store, a hand edit) is
// logged once per bad value and read as the default, so no purchase or display works from it.
template <class T>
T Checked(const char* key, T value, T def) {
    bool bad;
    // NaN compares false with everything, so value < 0 alone would let it pass. Zero is usable: a
    // player with no cash keeps 0 and does not get the default back.
    if constexpr (std::is_floating_point_v<T>) bad = !std::isfinite(value) || value < 0;
    else bad = value < 0;
    if (!bad) return value;
    // One copy exists per thread and per T, and it remembers only the latest bad value, which is
    // enough to keep a repeated read from flooding the log.
    static thread_local std::string lastReported;
    std::string what = fmt::format("{}={}", key, value);
    // Comparing text and not numbers lets a NaN match itself; compared as a float it would differ
    // each time and be logged on every read.
    if (what != lastReported) {
        spdlog::warn("prefs: {} holds {}, not a usable amount; reading the default {} instead", key, value, def);
        lastReported = what;
    }
    // The store itself is left alone, so the bad value stays there until a setter overwrites it.
    return def;
}

// For keys made at run time. A key never written reads as 0, which cannot be told from a stored 0.
int GetKeyed(const std::string& key) {
    PreferenceStore* s = Store();
    return s ? s->GetInt(key, 0) : 0;
}

}  // namespace

const std::vector<PrefKeys::KnownKey>& PrefKeys::KnownKeys() {
    // Built on the first call and never changed afterwards, so references and pointers into it
    // stay valid. Defaults are floats for both kinds. Each one repeats the default in the matching
    // getter below, so change the two together: 1000 for Cash stands here and in Cash().
    static const std::vector<KnownKey> keys{
        {"IsTutorialComplete", Kind::Int, 0.0f},
        {"TutorialStep", Kind::Int, 0.0f},
        {"IsControlsTutorialComplete", Kind::Int, 0.0f},
        {"IsFirstCrate", Kind::Int, 0.0f},
        {"IsFirstShelf", Kind::Int, 0.0f},
        {"IsFirstCustomer", Kind::Int, 0.0f},
        {"CrateUniqueID", Kind::Int, 0.0f},
        {"ShelfUniqueID", Kind::Int, 0.0f},
        {"ShelfboxUniqueID", Kind::Int, 0.0f},
        {"Cash", Kind::Float, 1000.0f},
        {"ProfitToken", Kind::Int, 2.0f},
        {"ShopLogo", Kind::Int, 0.0f},
        {"IsDayEnd", Kind::Int, 0.0f},
        {"CheckoutsPerformed", Kind::Int, 0.0f},
        {"Income", Kind::Float, 0.0f},
        {"OtherCosts", Kind::Float, 0.0f},
        {"TotalProfit", Kind::Float, 0.0f},
        {"IsShopMax", Kind::Int, 0.0f},
        {"GameMusicStatus", Kind::Int, 0.0f},
        {"WallSkinIndex", Kind::Int, 0.0f},
        {"FloorSkinIndex", Kind::Int, 0.0f},
        {"CashCounterTexture", Kind::Int, 0.0f},
        {"AquariumTextureIndex", Kind::Int, 0.0f},
        {"firstopen", Kind::Int, 0.0f},
        {"MasterVolume", Kind::Float, 1.0f},
        {"MusicVolume", Kind::Float, 1.0f},
        {"EffectsVolume", Kind::Float, 1.0f},
        {"UIScale", Kind::Float, 1.0f},
        {"Fullscreen", Kind::Int, 0.0f},
        {"VSync", Kind::Int, 1.0f},
        {"WindowWidth", Kind::Int, 1280.0f},
        {"WindowHeight", Kind::Int, 720.0f},
    };
    return keys;
}

// Exact, case-sensitive search: "Cash" is found, while "cash" and run-time keys such as
// "LastReward_3" give null. The pointer refers into the static table and must not be freed.
const PrefKeys::KnownKey* PrefKeys::FindKnownKey(std::string_view key) {
    for (const KnownKey& k : KnownKeys())
        if (k.key == key) return &k;
    return nullptr;
}

// The pattern for the accessors that follow: without an argument the name reads, with one it
// writes. The flags default to 0, so a fresh store reads as nothing done yet.
int PrefKeys::IsTutorialComplete() { return GetInt("IsTutorialComplete", 0); }
void PrefKeys::IsTutorialComplete(int value) { SetInt("IsTutorialComplete", value); }
int PrefKeys::TutorialStep() { return GetInt("TutorialStep", 0); }
void PrefKeys::TutorialStep(int value) { SetInt("TutorialStep", value); }
int PrefKeys::IsControlsTutorialComplete() { return GetInt("IsControlsTutorialComplete", 0); }
void PrefKeys::IsControlsTutorialComplete(int value) { SetInt("IsControlsTutorialComplete", value); }
int PrefKeys::IsFirstCrate() { return GetInt("IsFirstCrate", 0); }
void PrefKeys::IsFirstCrate(int value) { SetInt("IsFirstCrate", value); }
int PrefKeys::IsFirstShelf() { return GetInt("IsFirstShelf", 0); }
void PrefKeys::IsFirstShelf(int value) { SetInt("IsFirstShelf", value); }
int PrefKeys::IsFirstCustomer() { return GetInt("IsFirstCustomer", 0); }
void PrefKeys::IsFirstCustomer(int value) { SetInt("IsFirstCustomer", value); }
// Kept apart from MyHelper::crateUniqueID: this pair touches only the store, so code that needs
// the two to agree has to copy the value itself.
int PrefKeys::CrateUniqueID() { return GetInt("CrateUniqueID", 0); }
void PrefKeys::CrateUniqueID(int value) { SetInt("CrateUniqueID", value); }
int PrefKeys::ShelfUniqueID() { return GetInt("ShelfUniqueID", 0); }
void PrefKeys::ShelfUniqueID(int value) { SetInt("ShelfUniqueID", value); }
int PrefKeys::ShelfboxUniqueID() { return GetInt("ShelfboxUniqueID", 0); }
void PrefKeys::ShelfboxUniqueID(int value) { SetInt("ShelfboxUniqueID", value); }
// The default appears twice, once for a key that is absent and once for a stored value that
// Checked rejects; both must stay the same.
float PrefKeys::Cash() { return Checked("Cash", GetFloat("Cash", 1000.0f), 1000.0f); }
// Stores the value as given, since the check sits on the reading side. Callers must pass a finite
// amount of at least 0: after Cash(-5), Cash() returns 1000.
void PrefKeys::Cash(float value) { SetFloat("Cash", value); }
// A stored -1 is logged and read as 2, while a stored 0 is returned as 0.
int PrefKeys::ProfitToken() { return Checked("ProfitToken", GetInt("ProfitToken", 2), 2); }
void PrefKeys::ProfitToken(int value) { SetInt("ProfitToken", value); }
int PrefKeys::ShopLogo() { return GetInt("ShopLogo", 0); }
void PrefKeys::ShopLogo(int value) { SetInt("ShopLogo", value); }
int PrefKeys::IsDayEnd() { return GetInt("IsDayEnd", 0); }
void PrefKeys::IsDayEnd(int value) { SetInt("IsDayEnd", value); }
int PrefKeys::CheckoutsPerformed() { return GetInt("CheckoutsPerformed", 0); }
void PrefKeys::CheckoutsPerformed(int value) { SetInt("CheckoutsPerformed", value); }
// Income, OtherCosts and TotalProfit skip Checked, so a negative figure comes back as stored.
float PrefKeys::Income() { return GetFloat("Income", 0.0f); }
void PrefKeys::Income(float value) { SetFloat("Income", value); }
float PrefKeys::OtherCosts() { return GetFloat("OtherCosts", 0.0f); }
void PrefKeys::OtherCosts(float value) { SetFloat("OtherCosts", value); }
float PrefKeys::TotalProfit() { return GetFloat("TotalProfit", 0.0f); }
void PrefKeys::TotalProfit(float value) { SetFloat("TotalProfit", value); }
int PrefKeys::IsShopMax() { return GetInt("IsShopMax", 0); }
void PrefKeys::IsShopMax(int value) { SetInt("IsShopMax", value); }
int PrefKeys::GameMusicStatus() { return GetInt("GameMusicStatus", 0); }
void PrefKeys::GameMusicStatus(int value) { SetInt("GameMusicStatus", value); }
int PrefKeys::WallSkinIndex() { return GetInt("WallSkinIndex", 0); }
void PrefKeys::WallSkinIndex(int value) { SetInt("WallSkinIndex", value); }
int PrefKeys::FloorSkinIndex() { return GetInt("FloorSkinIndex", 0); }
void PrefKeys::FloorSkinIndex(int value) { SetInt("FloorSkinIndex", value); }
int PrefKeys::CashCounterTexture() { return GetInt("CashCounterTexture", 0); }
void PrefKeys::CashCounterTexture(int value) { SetInt("CashCounterTexture", value); }
int PrefKeys::AquariumTextureIndex() { return GetInt("AquariumTextureIndex", 0); }
void PrefKeys::AquariumTextureIndex(int value) { SetInt("AquariumTextureIndex", value); }
int PrefKeys::firstopen() { return GetInt("firstopen", 0); }
void PrefKeys::firstopen(int value) { SetInt("firstopen", value); }
// The volumes and UIScale come back as stored, with no range applied here; 1 is the value before
// any setting is saved.
float PrefKeys::MasterVolume() { return GetFloat("MasterVolume", 1.0f); }
void PrefKeys::MasterVolume(float value) { SetFloat("MasterVolume", value); }
float PrefKeys::MusicVolume() { return GetFloat("MusicVolume", 1.0f); }
void PrefKeys::MusicVolume(float value) { SetFloat("MusicVolume", value); }
float PrefKeys::EffectsVolume() { return GetFloat("EffectsVolume", 1.0f); }
void PrefKeys::EffectsVolume(float value) { SetFloat("EffectsVolume", value); }
float PrefKeys::UIScale() { return GetFloat("UIScale", 1.0f); }
void PrefKeys::UIScale(float value) { SetFloat("UIScale", value); }
int PrefKeys::Fullscreen() { return GetInt("Fullscreen", 0); }
void PrefKeys::Fullscreen(int value) { SetInt("Fullscreen", value); }
// Defaults to 1, unlike Fullscreen, so a store without the key reads as on.
int PrefKeys::VSync() { return GetInt("VSync", 1); }
void PrefKeys::VSync(int value) { SetInt("VSync", value); }
// Width and height are separate keys, each with its own default: with only a width of 1920 stored,
// the pair reads 1920 by 720. Write both when the size changes.
int PrefKeys::WindowWidth() { return GetInt("WindowWidth", 1280); }
void PrefKeys::WindowWidth(int value) { SetInt("WindowWidth", value); }
int PrefKeys::WindowHeight() { return GetInt("WindowHeight", 720); }
void PrefKeys::WindowHeight(int value) { SetInt("WindowHeight", value); }

// From here on the caller supplies the whole key and no prefix is added. All these pairs share one
// key space, with each other and with the fixed keys, so SetFishKey("a", 1) makes
// GetSectionKey("a") return 1. Keys must therefore be distinct across the families.
void PrefKeys::SetSectionKey(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetSectionKey(const std::string& key) { return GetKeyed(key); }
void PrefKeys::SetAquariumKey(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetAquariumKey(const std::string& key) { return GetKeyed(key); }
void PrefKeys::SetFishKey(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetFishKey(const std::string& key) { return GetKeyed(key); }
void PrefKeys::SetShopLogoKey(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetShopLogoKey(const std::string& key) { return GetKeyed(key); }
void PrefKeys::SetWallSkinStatus(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetWallSkinStatus(const std::string& key) { return GetKeyed(key); }
void PrefKeys::SetFloorSkinStatus(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetFloorSkinStatus(const std::string& key) { return GetKeyed(key); }
void PrefKeys::SetCashCounterKey(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetCashCounterKey(const std::string& key) { return GetKeyed(key); }
void PrefKeys::SetAquariumSkinStatus(const std::string& key, int value) { SetInt(key, value); }
int PrefKeys::GetAquariumSkinStatus(const std::string& key) { return GetKeyed(key); }

std::string PrefKeys::DailyRewardKey(std::string_view key, int instanceId) {
    // Instance 0 uses the bare key, and others get a suffix: "LastReward" for 0, "LastReward_3"
    // for 3.
    return instanceId == 0 ? std::string(key) : fmt::format("{}_{}", key, instanceId);
}
// Unlike the accessors above, the single argument picks the instance and this call reads; writing
// takes two arguments.
int PrefKeys::LastReward(int instanceId) { return GetKeyed(DailyRewardKey("LastReward", instanceId)); }
void PrefKeys::LastReward(int instanceId, int value) { SetInt(DailyRewardKey("LastReward", instanceId), value); }
std::string PrefKeys::LastRewardTime(int instanceId) {
    PreferenceStore* s = Store();
    // An empty string means either that no time was recorded or that no store is open.
    return s ? s->GetString(DailyRewardKey("LastRewardTime", instanceId), "") : std::string();
}
void PrefKeys::LastRewardTime(int instanceId, const std::string& value) {
    if (PreferenceStore* s = Store()) s->SetString(DailyRewardKey("LastRewardTime", instanceId), value);
}
int PrefKeys::DebugTime(int instanceId) { return GetKeyed(DailyRewardKey("DebugTime", instanceId)); }
void PrefKeys::DebugTime(int instanceId, int hours) { SetInt(DailyRewardKey("DebugTime", instanceId), hours); }
void PrefKeys::DeleteDailyRewardKeys(int instanceId) {
    PreferenceStore* s = Store();
    if (!s) return;
    // Removes the keys of this instance only, after which its getters give 0 and an empty time. A
    // new per-instance key has to be added to this list, or it would survive the reset.
    for (const char* key : {"LastReward", "LastRewardTime", "DebugTime"}) s->DeleteKey(DailyRewardKey(key, instanceId));
}
