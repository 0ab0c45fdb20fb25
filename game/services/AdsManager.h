#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/events/Event.h"
#include "engine/routines/Routine.h"
#include "engine/services/MobileAds.h"

namespace engine::services {
class ServicesSystem;
}

enum class AdsType { TestAds = 0, LiveAds = 1 };

// Wraps the ads SDK: picks the ad unit identifiers, starts the SDK once consent is settled, loads
// each kind of advert and loads the next after each show, answers whether a rewarded video is
// ready, shows it and passes the reward on. Owns the no-internet and no-video panels.
//
// Threads: the SDK answers on its own thread. Every answer is handed to the frame loop through the
// SDK's run-on-next-frame facility before it touches this component; the reward goes straight to
// the caller's callback, which posts its payout to the Dispatcher.
class AdsManager : public engine::Behaviour {
public:
    AdsType adsType = AdsType::TestAds;
    bool withoutAds = false;
    bool adsAreInitialized = false;
    bool showAppOpen = false;
    std::string AppOpenAdID;
    std::string InterstitialAdID;
    std::string BannerAdID;
    std::string RewardedVideoAdID;
    std::shared_ptr<engine::services::FullScreenAd> interstitialAd1;
    std::shared_ptr<engine::services::BannerView> smartBanner;
    std::shared_ptr<engine::services::FullScreenAd> rewardedVideoAd;
    std::shared_ptr<engine::services::FullScreenAd> appOpenAd;
    bool isLowEndDevice = false;
    std::function<void()> OnAdCompleted;
    engine::Ref<engine::GameObject> adloadingImage;
    engine::Ref<engine::GameObject> panel_noInternet;
    engine::Ref<engine::GameObject> panel_noVideo;
    // How the local ad network behaves (latency, faults, fill, advert lengths).
    engine::services::AdNetworkSettings network;

    static inline engine::Ref<AdsManager> instance;
    static inline bool canShowAppOpen = false;
    static inline engine::Event<bool, bool> a_ShowGenericPanel;  // noInternet, noVideo

    static constexpr const char* kTestAppOpenID = "ca-app-pub-3940256099942544/9257395921";
    static constexpr const char* kTestBannerID = "ca-app-pub-3940256099942544/6300978111";
    static constexpr const char* kTestInterstitialID = "ca-app-pub-3940256099942544/1033173712";
    static constexpr const char* kTestRewardedID = "ca-app-pub-3940256099942544/5224354917";

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void InitializeMobileAds();
    void RequestAllAds();
    void RequestAppOpenAd();
    void RequestBannerAds();
    void RequestInterstitialAds();
    void RequestRewardedAds();

    bool IsIntertitialAvaliable();
    void ShowInterstitial();
    void HideAllBanners();
    bool isRewardedVideoAvailable();
    void ShowRewardedAD(std::function<void()> callback);
    bool IsAppOpenAvailable();
    void ShowAppOpenAd();
    void ShowAppOpenRemotely();
    bool isFirstOpen();
    void setFirstOpenFalse();
    void ShowGenericPanel(bool noInternet, bool noVideo);
    void HandleRewardedAdClosed();
    void HandleAppOpenAdClosed();

    // Adverts may start: the player has answered the consent question (or none is needed).
    static bool ConsentSettled();
    // A machine too small for the app-open advert on top of the game's start.
    static bool LowEndMachine();

    // Loads in flight, one per kind at a time (for tests and the driver).
    bool loadingInterstitial() const { return loadingInterstitial_; }
    bool loadingRewarded() const { return loadingRewarded_; }
    bool loadingAppOpen() const { return loadingAppOpen_; }

private:
    engine::services::MobileAds& Sdk();
    engine::services::ServicesSystem& Services();
    engine::Routine ShowInterstitialAfterCover();
    void OnInterstitialLoaded(std::shared_ptr<engine::services::FullScreenAd> ad);
    void OnInterstitialDone();
    void OnRewardedLoaded(std::shared_ptr<engine::services::FullScreenAd> ad, std::optional<engine::services::AdError> error);
    void OnAppOpenLoaded(std::shared_ptr<engine::services::FullScreenAd> ad);

    bool loadingInterstitial_ = false;
    bool loadingRewarded_ = false;
    bool loadingAppOpen_ = false;
};

PETSHOP_ENUM(AdsType, {0, "TestAds"}, {1, "LiveAds"});
