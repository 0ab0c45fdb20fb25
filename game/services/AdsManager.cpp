/*
 * Loads, shows and replaces the game's adverts. InitializeMobileAds starts the SDK once consent is
 * settled, and RequestAllAds spreads the first loads over a few seconds. For the full-screen
 * kinds, a request sets a loading flag, the SDK's answer is posted to the frame loop, and the
 * loaded advert gets a close handler that drops it when spent and asks for the next. Their
 * availability tests also ask for a load when nothing is ready, which is how a failed load is
 * tried again.
 */
#include "game/services/AdsManager.h"

#include <atomic>
#include <thread>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/routines/Wait.h"
#include "engine/services/Services.h"
#include "game/audio/AudioManager.h"
#include "game/model/PrefKeys.h"
#include "game/services/Dispatcher.h"

using engine::services::AdError;
using engine::services::AdFormat;
using engine::services::FullScreenAd;

namespace {
void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

engine::services::ServicesSystem& AdsManager::Services() { return engine::services::ServicesSystem::Of(*world()); }

engine::services::MobileAds& AdsManager::Sdk() {
    auto& sdk = Services().ads();
    sdk.settings = network;  // the scene's (or a test's) latest word on how the network behaves
    return sdk;
}

// Memory is pages times page size in GiB: 393216 pages of 4096 bytes give 1.5, below the limit of
// 2, so that machine counts as low end. sysconf gives -1 and hardware_concurrency gives 0 when a
// figure is not known, and an unknown figure does not count against the machine.
bool AdsManager::LowEndMachine() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const double gib = pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize) / (1 << 30) : 0.0;
    const unsigned cores = std::thread::hardware_concurrency();
    return (cores != 0 && cores < 2) || (gib > 0.0 && gib < 2.0);
}

bool AdsManager::ConsentSettled() {
    engine::World* w = engine::World::Current();
    if (!w) return false;
    auto status = engine::services::ServicesSystem::Of(*w).consent().status();
    return status == engine::services::ConsentStatus::Obtained || status == engine::services::ConsentStatus::NotRequired;
}

void AdsManager::Awake() {
    // The component that wakes while no instance is set becomes the shared one and is kept across
    // scene loads, because the static reference outlives a single scene.
    if (!instance) {
        instance.Reset(this);
        world()->DontDestroyOnLoad(gameObject());
    }
    // The scene can force the low-end setting but not clear it: the machine's own figures can
    // still turn false into true.
    isLowEndDevice = isLowEndDevice || LowEndMachine();
    Dispatcher::Initialize();
}

// Subscribed only while enabled, so a disabled manager opens no panel when the event is raised.
void AdsManager::OnEnable() { a_ShowGenericPanel.Add(this, &AdsManager::ShowGenericPanel); }
void AdsManager::OnDisable() { a_ShowGenericPanel.Remove(this, &AdsManager::ShowGenericPanel); }

// Test mode overwrites the identifiers from the scene. The requests read them at the time of the
// call, so one made before Start would still use the scene's own.
void AdsManager::Start() {
    if (adsType == AdsType::TestAds) {
        AppOpenAdID = kTestAppOpenID;
        BannerAdID = kTestBannerID;
        InterstitialAdID = kTestInterstitialID;
        RewardedVideoAdID = kTestRewardedID;
    }
}

void AdsManager::InitializeMobileAds() {
    // No advert is asked for before the player has answered the consent question.
    if (!ConsentSettled()) {
        spdlog::info("ads: asked to start before consent is settled; the adverts start once the player has answered");
        return;
    }
    auto& sdk = Sdk();
    // Set before the first request goes out. With no stored answer, which ConsentSettled allows
    // when consent is not required, the adverts are not personalised.
    sdk.SetPersonalised(engine::services::ConsentInformation::StoredAnswer().value_or(false));
    sdk.Initialize([] {});
    adsAreInitialized = true;
    RequestAllAds();
}

// The first loads are staggered: rewarded at once, app open after 1 second, banner after 2,
// interstitial after 3. Invoke takes the method's name as a string, so renaming one of these
// methods means changing the string too.
void AdsManager::RequestAllAds() {
    engine::Invoke(this, "RequestAppOpenAd", 1.0f);
    engine::Invoke(this, "RequestBannerAds", 2.0f);
    engine::Invoke(this, "RequestInterstitialAds", 3.0f);
    RequestRewardedAds();
    // The flag is static, so a further call, even on another instance, does not schedule a second
    // opening show. The 6 seconds leave 5 for the app-open load that starts after 1.
    if (!canShowAppOpen) {
        canShowAppOpen = true;
        engine::Invoke(this, "ShowAppOpenAd", 6.0f);
    }
}

// --- interstitials ---

void AdsManager::RequestInterstitialAds() {
    if (!Sdk().initialized()) return;  // nothing is asked of the network before consent is settled
    if (loadingInterstitial_) return;  // one answer is on its way already
    loadingInterstitial_ = true;
    // The SDK's callback runs on its own thread, so it only posts to this queue. The component is
    // first touched in the posted step, after a check that it still exists.
    auto* next = &Services().nextFrame();
    engine::Ref<AdsManager> self(this);
    Sdk().Load(AdFormat::Interstitial, InterstitialAdID, [next, self](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
        next->Post([self, ad = std::move(ad), error]() mutable {
            if (!self) return;
            // Cleared on failure as well as on success; otherwise one failed load would block the
            // later requests.
            self->loadingInterstitial_ = false;
            if (!error) self->OnInterstitialLoaded(std::move(ad));  // a failed load is silent
        });
    });
}

void AdsManager::OnInterstitialLoaded(std::shared_ptr<FullScreenAd> ad) {
    auto* next = &Services().nextFrame();
    engine::Ref<AdsManager> self(this);
    // One handler serves both a closed advert and a failed show, so the cover comes down and the
    // next load starts either way.
    auto done = [next, self] {
        next->Post([self] {
            if (self) self->OnInterstitialDone();
        });
    };
    ad->OnAdImpressionRecorded = [] {};
    ad->OnAdClicked = [] {};
    ad->OnAdFullScreenContentClosed = done;
    ad->OnAdFullScreenContentFailed = [done](const AdError&) { done(); };
    interstitialAd1 = std::move(ad);
}

void AdsManager::OnInterstitialDone() {
    SetShown(adloadingImage, false);
    if (interstitialAd1 && !interstitialAd1->CanShowAd()) interstitialAd1.reset();
    RequestInterstitialAds();
}

// A no also asks for a load, so that a later call can find an advert ready. The loading flag keeps
// repeated calls from piling up requests.
bool AdsManager::IsIntertitialAvaliable() {
    if (interstitialAd1 && interstitialAd1->CanShowAd()) return true;
    RequestInterstitialAds();
    return false;
}

// The cover goes up first and stays up through the show. OnInterstitialDone takes it down
// afterwards, or it comes down at once when no advert is ready.
void AdsManager::ShowInterstitial() {
    SetShown(adloadingImage, true);
    if (IsIntertitialAvaliable()) engine::StartCoroutine(this, ShowInterstitialAfterCover());
    else SetShown(adloadingImage, false);
}

engine::Routine AdsManager::ShowInterstitialAfterCover() {
    co_await engine::WaitForSecondsRealtime{1.5f};
    // Tested again because the advert can stop being showable during the 1.5 seconds, for example
    // when a second ShowInterstitial has used it. Nothing is shown then, so the cover is taken
    // down here.
    if (interstitialAd1 && interstitialAd1->CanShowAd()) {
        Sdk().Show(interstitialAd1);
    } else {
        SetShown(adloadingImage, false);
    }
}

// --- banner ---

void AdsManager::RequestBannerAds() {
    if (!Sdk().initialized()) return;  // nothing is asked of the network before consent is settled
    auto& sdk = Sdk();
    smartBanner = sdk.CreateBanner(BannerAdID);
    smartBanner->OnBannerAdLoaded = [] {};
    smartBanner->OnBannerAdLoadFailed = [](const AdError&) {};
    sdk.LoadBanner(smartBanner);
}

void AdsManager::HideAllBanners() {
    if (smartBanner) Sdk().HideBanner(smartBanner);
}

// --- rewarded videos ---

void AdsManager::RequestRewardedAds() {
    if (!Sdk().initialized()) return;  // nothing is asked of the network before consent is settled
    if (loadingRewarded_) return;
    loadingRewarded_ = true;
    auto* next = &Services().nextFrame();
    engine::Ref<AdsManager> self(this);
    Sdk().Load(AdFormat::Rewarded, RewardedVideoAdID, [next, self](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
        next->Post([self, ad = std::move(ad), error]() mutable {
            if (self) self->OnRewardedLoaded(std::move(ad), error);
        });
    });
}

void AdsManager::OnRewardedLoaded(std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
    loadingRewarded_ = false;
    if (error) {
        spdlog::warn("ads: Failed to load Rewarded Video: {}; the next availability test asks again", error->message);
        return;
    }
    auto* next = &Services().nextFrame();
    engine::Ref<AdsManager> self(this);
    ad->OnAdFullScreenContentClosed = [next, self] {
        next->Post([self] {
            if (self) self->HandleRewardedAdClosed();
        });
    };
    ad->OnAdFullScreenContentFailed = [next, self](const AdError&) {
        next->Post([self] {
            if (self) self->HandleRewardedAdClosed();
        });
    };
    rewardedVideoAd = std::move(ad);
}

void AdsManager::HandleRewardedAdClosed() {
    if (rewardedVideoAd && !rewardedVideoAd->CanShowAd()) rewardedVideoAd.reset();
    RequestRewardedAds();
}

bool AdsManager::isRewardedVideoAvailable() {
    // Answers before anything is asked of the network. Past this line, a no can also start a load.
    if (withoutAds) return false;
    if (rewardedVideoAd && rewardedVideoAd->CanShowAd()) return true;
    RequestRewardedAds();
    return false;
}

void AdsManager::ShowRewardedAD(std::function<void()> callback) {
    OnAdCompleted = std::move(callback);
    // The callback is not called when no video is ready, so a caller cannot count on it to learn
    // that nothing was shown.
    if (!isRewardedVideoAvailable()) {
        spdlog::warn("ads: No rewarded ad available.; a new video is being asked for");
        return;
    }
    // The reward of this show goes to the callback of this show, and only once: a network that
    // reports it again, or late, cannot pay twice or pay another offer. The report comes on the
    // SDK's thread, so the callback is taken now, on the frame thread.
    auto reward = OnAdCompleted;
    // Shared because std::function needs a target it can copy and an atomic cannot be copied; the
    // copies of the lambda all see this one flag.
    auto paid = std::make_shared<std::atomic<bool>>(false);
    Sdk().Show(rewardedVideoAd, [reward, paid] {
        // exchange sets the flag and returns its old value in one step: the first report gets
        // false and pays, a second gets true and stops here, even if the two arrive together.
        if (paid->exchange(true)) {
            spdlog::warn("ads: the network reported the same reward again; it is paid once");
            return;
        }
        spdlog::info("ads: User rewarded from Rewarded Video Ad.");
        if (reward) reward();
    });
}

// --- app open ---

void AdsManager::RequestAppOpenAd() {
    if (!Sdk().initialized()) return;  // nothing is asked of the network before consent is settled
    if (loadingAppOpen_) return;
    loadingAppOpen_ = true;
    auto* next = &Services().nextFrame();
    engine::Ref<AdsManager> self(this);
    Sdk().Load(AdFormat::AppOpen, AppOpenAdID, [next, self](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
        next->Post([self, ad = std::move(ad), error]() mutable {
            if (!self) return;
            self->loadingAppOpen_ = false;
            if (!error) self->OnAppOpenLoaded(std::move(ad));
        });
    });
}

void AdsManager::OnAppOpenLoaded(std::shared_ptr<FullScreenAd> ad) {
    auto* next = &Services().nextFrame();
    engine::Ref<AdsManager> self(this);
    ad->OnAdFullScreenContentClosed = [next, self] {
        next->Post([self] {
            if (self) self->HandleAppOpenAdClosed();
        });
    };
    appOpenAd = std::move(ad);
}

void AdsManager::HandleAppOpenAdClosed() {
    if (appOpenAd && !appOpenAd->CanShowAd()) appOpenAd.reset();
    RequestAppOpenAd();
}

bool AdsManager::IsAppOpenAvailable() {
    if (appOpenAd && appOpenAd->CanShowAd()) return true;
    RequestAppOpenAd();
    return false;
}

// On a low-end machine the first test fails, so this call neither shows an app-open advert nor
// asks for one.
void AdsManager::ShowAppOpenAd() {
    if (!isLowEndDevice && IsAppOpenAvailable()) Sdk().Show(appOpenAd);
}

// showAppOpen gates this route only; the show scheduled by RequestAllAds calls ShowAppOpenAd
// directly.
void AdsManager::ShowAppOpenRemotely() {
    if (showAppOpen) ShowAppOpenAd();
}

bool AdsManager::isFirstOpen() { return PrefKeys::firstopen() == 0; }
void AdsManager::setFirstOpenFalse() { PrefKeys::firstopen(1); }

// noInternet wins when both flags are set, so a call opens one panel at most. With neither set,
// only the sound event is raised.
void AdsManager::ShowGenericPanel(bool noInternet, bool noVideo) {
    if (noInternet) SetShown(panel_noInternet, true);
    else if (noVideo) SetShown(panel_noVideo, true);
    if (!AudioManager::a_OnPlayUI.empty()) AudioManager::a_OnPlayUI.Raise();
}

PETSHOP_REFLECT(AdsManager) {
    t.Field("adsType", &AdsManager::adsType);
    t.Field("withoutAds", &AdsManager::withoutAds);
    t.Field("adsAreInitialized", &AdsManager::adsAreInitialized);
    t.Field("showAppOpen", &AdsManager::showAppOpen);
    t.Field("AppOpenAdID", &AdsManager::AppOpenAdID);
    t.Field("InterstitialAdID", &AdsManager::InterstitialAdID);
    t.Field("BannerAdID", &AdsManager::BannerAdID);
    t.Field("RewardedVideoAdID", &AdsManager::RewardedVideoAdID);
    // The adverts print as whether one is loaded and ready to show.
    t.Property("interstitialAd1", [](const AdsManager& m) { return m.interstitialAd1 && m.interstitialAd1->CanShowAd(); });
    t.Property("smartBanner", [](const AdsManager& m) { return m.smartBanner != nullptr; });
    t.Property("rewardedVideoAd", [](const AdsManager& m) { return m.rewardedVideoAd && m.rewardedVideoAd->CanShowAd(); });
    t.Property("appOpenAd", [](const AdsManager& m) { return m.appOpenAd && m.appOpenAd->CanShowAd(); });
    t.Field("isLowEndDevice", &AdsManager::isLowEndDevice);
    t.Field("adloadingImage", &AdsManager::adloadingImage);
    t.Field("panel_noInternet", &AdsManager::panel_noInternet).Required();
    t.Field("panel_noVideo", &AdsManager::panel_noVideo).Required();
    t.Field("network", &AdsManager::network);
    t.Static("canShowAppOpen", &AdsManager::canShowAppOpen);
    t.StaticProperty("instance", [] { return AdsManager::instance.get() != nullptr; });
    t.Op("InitializeMobileAds", &AdsManager::InitializeMobileAds);
    t.Op("RequestAllAds", &AdsManager::RequestAllAds);
    t.Op("RequestAppOpenAd", &AdsManager::RequestAppOpenAd);
    t.Op("RequestBannerAds", &AdsManager::RequestBannerAds);
    t.Op("RequestInterstitialAds", &AdsManager::RequestInterstitialAds);
    t.Op("RequestRewardedAds", &AdsManager::RequestRewardedAds);
    t.Op("IsIntertitialAvaliable", &AdsManager::IsIntertitialAvaliable);
    t.Op("ShowInterstitial", &AdsManager::ShowInterstitial);
    t.Op("HideAllBanners", &AdsManager::HideAllBanners);
    t.Op("isRewardedVideoAvailable", &AdsManager::isRewardedVideoAvailable);
    t.Op("IsAppOpenAvailable", &AdsManager::IsAppOpenAvailable);
    t.Op("ShowAppOpenAd", &AdsManager::ShowAppOpenAd);
    t.Op("ShowAppOpenRemotely", &AdsManager::ShowAppOpenRemotely);
    t.Op("isFirstOpen", &AdsManager::isFirstOpen);
    t.Op("setFirstOpenFalse", &AdsManager::setFirstOpenFalse);
    t.Op("ShowGenericPanel", &AdsManager::ShowGenericPanel);
    t.Op("HandleRewardedAdClosed", &AdsManager::HandleRewardedAdClosed);
    t.Op("HandleAppOpenAdClosed", &AdsManager::HandleAppOpenAdClosed);
    t.Property("loadingRewarded", [](const AdsManager& m) { return m.loadingRewarded(); });
    // Gives 0 when the component has no game object or world. It asks the services directly
    // instead of through Sdk(), so reading the count does not push the network settings.
    t.Property("networkRequests", [](const AdsManager& m) {
        engine::World* w = m.gameObject() ? m.gameObject()->world() : nullptr;
        return w ? engine::services::ServicesSystem::Of(*w).ads().requests() : 0;
    });
    t.StaticOp("RaiseShowGenericPanel", +[](bool noInternet, bool noVideo) { AdsManager::a_ShowGenericPanel.Raise(noInternet, noVideo); });
}
