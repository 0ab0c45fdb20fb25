#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "engine/reflect/Reflect.h"

namespace engine::services {

class ServiceWorker;
class ActionQueue;

enum class AdFormat { AppOpen, Banner, Interstitial, Rewarded };

// How the local ad network behaves. Content sets it on the ads component; tests inject faults
// through it (every field is read again at each request).
struct AdNetworkSettings {
    float loadSeconds = 1.0f;          // from a request to its answer
    float failureRate = 0.0f;          // share of requests that fail outright ("Internal error.")
    float fillRate = 1.0f;             // share of the others that find an advert ("No fill." otherwise)
    float interstitialSeconds = 5.0f;  // a full-screen advert's countdown before it can be closed
    float appOpenSeconds = 3.0f;
    float rewardedSeconds = 15.0f;     // a rewarded video's length
    float rewardDelaySeconds = 0.0f;   // the reward report lags the video's end (a slow network)
    int rewardReports = 1;             // how often one reward is reported (a faulty network repeats it)
    int seed = 1;                      // the network's own draws, apart from the game's random source
};

struct AdError {
    enum Code { Internal = 0, InvalidRequest = 1, Network = 2, NoFill = 3 };
    int code = Internal;
    std::string message;
};

// A loaded interstitial, rewarded or app-open advert. Its event handlers are set on the frame
// thread and called on the ad network's thread, once per show.
class FullScreenAd {
public:
    AdFormat format() const { return format_; }
    const std::string& adUnitId() const { return unitId_; }
    std::uint64_t id() const { return id_; }
    // Loaded and not shown yet (an advert shows once).
    bool CanShowAd() const { return !shown_; }

    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdClicked;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;

private:
    friend class MobileAds;
    AdFormat format_ = AdFormat::Interstitial;
    std::string unitId_;
    std::uint64_t id_ = 0;
    bool shown_ = false;
};

// The banner strip; it shows itself once loaded and stays until hidden.
class BannerView {
public:
    const std::string& adUnitId() const { return unitId_; }
    std::function<void()> OnBannerAdLoaded;                    // ad network's thread
    std::function<void(const AdError&)> OnBannerAdLoadFailed;  // ad network's thread

private:
    friend class MobileAds;
    std::string unitId_;
    std::uint64_t id_ = 0;
};

// The ads SDK as the game sees it, served by the game's own house adverts. Requests and shows are
// made on the frame thread; every answer and advert event arrives on the service worker, after the
// network's latency on the frame clock. Adverts play in real time, not game time.
class MobileAds {
public:
    MobileAds(ServiceWorker& worker, ActionQueue& nextFrame);

    AdNetworkSettings settings;

    void Initialize(std::function<void()> done);
    bool initialized() const { return initialized_; }
    // Whether adverts may be picked for the player (the consent answer); house adverts differ not.
    void SetPersonalised(bool on) { personalised_ = on; }
    bool personalised() const { return personalised_; }

    using LoadCallback = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<AdError>)>;
    // Interstitial, rewarded or app open; the callback gets the advert or an error.
    void Load(AdFormat format, const std::string& adUnitId, LoadCallback done);
    std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId);
    void LoadBanner(const std::shared_ptr<BannerView>& banner);
    void HideBanner(const std::shared_ptr<BannerView>& banner);
    // The banner on screen (frame thread), or null.
    const BannerView* visibleBanner() const { return bannerShown_.get(); }

    // Covers the screen with the advert. A rewarded advert reports onRewardEarned once it has played
    // to its end; closing it earlier forfeits the reward.
    void Show(const std::shared_ptr<FullScreenAd>& ad, std::function<void()> onRewardEarned = {});

    // What covers the screen now (frame thread), for the panel that draws it and for tests.
    struct Showing {
        std::shared_ptr<FullScreenAd> ad;
        float elapsed = 0.0f;
        float length = 0.0f;
        int creative = 0;  // which house advert
        bool rewardReported = false;
        bool ended() const { return elapsed >= length; }
    };
    const Showing* showing() const { return showing_ ? &*showing_ : nullptr; }
    // The close control is up: a full-screen advert's countdown has run out or the video has ended.
    bool canClose() const { return showing_ && showing_->ended(); }
    // The player closes the advert. An interstitial cannot be closed before its countdown ends;
    // a rewarded video can (its skip control), without its reward. False when nothing closed.
    bool Close();
    void Click();

    // Frame thread, once a frame: plays the advert on screen.
    void Tick(float unscaledDt);
    void RunOnNextFrame(std::function<void()> action);

    // Counters for tests and the log.
    int requests() const { return requests_; }
    int shows() const { return shows_; }

private:
    std::optional<AdError> Decide(const std::string& adUnitId);
    void Report(std::function<void()> handler, double delay = 0.0);
    float LengthOf(AdFormat f) const;

    ServiceWorker& worker_;
    ActionQueue& nextFrame_;
    bool initialized_ = false;
    bool personalised_ = false;
    std::optional<Showing> showing_;
    std::function<void()> onReward_;
    std::shared_ptr<BannerView> bannerShown_;
    std::mt19937 rng_;
    int seededWith_ = -1;
    std::uint64_t nextId_ = 1;
    int requests_ = 0;
    int shows_ = 0;
    int creatives_ = 0;
};

}  // namespace engine::services

PETSHOP_ENUM(engine::services::AdFormat, {0, "AppOpen"}, {1, "Banner"}, {2, "Interstitial"}, {3, "Rewarded"});
