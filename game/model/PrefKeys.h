#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/PreferenceStore.h"

// The only gateway from game code to the preference store. Each fixed key is a getter and a setter
// of the same name whose key string is that name; an absent key reads as its default and getters
// never write. Key strings, types and defaults are the persistent format: do not change them.
// Families of keys named by catalogue items store an int under the item's KEY verbatim (default 0;
// 1 = owned or unlocked). Without a current store, getters give defaults and setters are dropped.
// Cash and ProfitToken read as their defaults (logged) when what is stored is negative or not a
// finite number.
class PrefKeys {
public:
    PrefKeys() = delete;

    using Kind = engine::storage::PreferenceStore::Kind;
    struct KnownKey {
        std::string_view key;
        Kind kind;           // Int or Float
        float defaultValue;  // every default is a small whole number, exact as a float
    };
    // Every fixed key with its type and default, in declaration order.
    static const std::vector<KnownKey>& KnownKeys();
    // The fixed key of that name, or null.
    static const KnownKey* FindKnownKey(std::string_view key);

    // Fixed keys.
    static int IsTutorialComplete();
    static void IsTutorialComplete(int value);
    static int TutorialStep();
    static void TutorialStep(int value);
    static int IsControlsTutorialComplete();
    static void IsControlsTutorialComplete(int value);
    static int IsFirstCrate();
    static void IsFirstCrate(int value);
    static int IsFirstShelf();
    static void IsFirstShelf(int value);
    static int IsFirstCustomer();
    static void IsFirstCustomer(int value);
    static int CrateUniqueID();
    static void CrateUniqueID(int value);
    static int ShelfUniqueID();
    static void ShelfUniqueID(int value);
    static int ShelfboxUniqueID();
    static void ShelfboxUniqueID(int value);
    static float Cash();
    static void Cash(float value);
    static int ProfitToken();
    static void ProfitToken(int value);
    static int ShopLogo();
    static void ShopLogo(int value);
    static int IsDayEnd();
    static void IsDayEnd(int value);
    static int CheckoutsPerformed();
    static void CheckoutsPerformed(int value);
    static float Income();
    static void Income(float value);
    static float OtherCosts();
    static void OtherCosts(float value);
    static float TotalProfit();
    static void TotalProfit(float value);
    static int IsShopMax();
    static void IsShopMax(int value);
    static int GameMusicStatus();
    static void GameMusicStatus(int value);
    static int WallSkinIndex();
    static void WallSkinIndex(int value);
    static int FloorSkinIndex();
    static void FloorSkinIndex(int value);
    static int CashCounterTexture();
    static void CashCounterTexture(int value);
    static int AquariumTextureIndex();
    static void AquariumTextureIndex(int value);
    // The ads component's first-run flag (0 until it says otherwise); kept here with the others so
    // that every key with a fixed name is known, with its type and default.
    static int firstopen();
    static void firstopen(int value);

    // The player's settings (volumes 0..1, interface size, window); GameSettings checks their ranges.
    static float MasterVolume();
    static void MasterVolume(float value);
    static float MusicVolume();
    static void MusicVolume(float value);
    static float EffectsVolume();
    static void EffectsVolume(float value);
    static float UIScale();
    static void UIScale(float value);
    static int Fullscreen();
    static void Fullscreen(int value);
    static int VSync();
    static void VSync(int value);
    static int WindowWidth();
    static void WindowWidth(int value);
    static int WindowHeight();
    static void WindowHeight(int value);

    // Keyed families: the key is the owning catalogue item's KEY, used as is (even when empty).
    static void SetSectionKey(const std::string& key, int value);
    static int GetSectionKey(const std::string& key);
    static void SetAquariumKey(const std::string& key, int value);
    static int GetAquariumKey(const std::string& key);
    static void SetFishKey(const std::string& key, int value);
    static int GetFishKey(const std::string& key);
    static void SetShopLogoKey(const std::string& key, int value);
    static int GetShopLogoKey(const std::string& key);
    static void SetWallSkinStatus(const std::string& key, int value);
    static int GetWallSkinStatus(const std::string& key);
    static void SetFloorSkinStatus(const std::string& key, int value);
    static int GetFloorSkinStatus(const std::string& key);
    static void SetCashCounterKey(const std::string& key, int value);
    static int GetCashCounterKey(const std::string& key);
    static void SetAquariumSkinStatus(const std::string& key, int value);
    static int GetAquariumSkinStatus(const std::string& key);

    // The daily-reward window's keys: "LastReward" (int), "LastRewardTime" (string, round-trip
    // date and time), "DebugTime" (int hours). A window with a non-zero instance id keeps its own,
    // named "<key>_<id>".
    static std::string DailyRewardKey(std::string_view key, int instanceId);
    static int LastReward(int instanceId);
    static void LastReward(int instanceId, int value);
    static std::string LastRewardTime(int instanceId);
    static void LastRewardTime(int instanceId, const std::string& value);
    static int DebugTime(int instanceId);
    static void DebugTime(int instanceId, int hours);
    static void DeleteDailyRewardKeys(int instanceId);
};
