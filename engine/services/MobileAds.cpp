/*
 * Plays the part of an ad network with local timers and seeded random draws. Load and LoadBanner
 * let Decide settle the outcome at once, then Report delivers it through the worker after
 * loadSeconds. Show puts one full-screen advert into showing_, Tick moves it along and reports a
 * reward at its end, and Close clears it. Changes to showing_ and bannerShown_ belong to the frame
 * thread, so a worker job that must change the banner goes through RunOnNextFrame. Handlers are
 * copied into their jobs when the event is reported, or when the load is requested for banners.
 */
#include "engine/services/MobileAds.h"

#include <spdlog/spdlog.h>

#include "engine/core/Application.h"
#include "engine/services/Backlog.h"
#include "engine/services/ServiceWorker.h"

namespace engine::services {

MobileAds::MobileAds(ServiceWorker& worker, ActionQueue& nextFrame) : worker_(worker), nextFrame_(nextFrame) {}

void MobileAds::Report(std::function<void()> handler, double delay) {
    if (!handler) return;
    // The delay counts from the clock as last published. Even a delay of 0 does not call the
    // handler here; it waits for the worker's next Advance.
    worker_.Schedule(worker_.now() + delay, std::move(handler));
}

void MobileAds::RunOnNextFrame(std::function<void()> action) { nextFrame_.Post(std::move(action)); }

void MobileAds::Initialize(std::function<void()> done) {
    // Set at once, not when done arrives, so a request made straight after this call already
    // passes the check in Decide.
    initialized_ = true;
    Report(std::move(done), 0.0);
}

std::optional<AdError> MobileAds::Decide(const std::string& adUnitId) {
    ++requests_;
    // Reseeds only when the setting changes, so the draws run on from request to request.
    // seededWith_ starts at -1, which makes the default seed of 1 take hold at the first request.
    if (seededWith_ != settings.seed) {
        rng_.seed(static_cast<std::uint32_t>(settings.seed));
        seededWith_ = settings.seed;
    }
    std::uniform_real_distribution<float> draw(0.0f, 1.0f);
    // Both draws are made every time, so one fault setting does not shift the other's sequence.
    const float fail = draw(rng_);
    const float fill = draw(rng_);
    // The first check that matches wins, and the draws above are used up whichever it is. With
    // failureRate 0.2 and fillRate 0.5, draws of 0.3 and 0.7 pass the failure check (0.3 is not
    // below 0.2) but end in "No fill." (0.7 is at least 0.5).
    if (!initialized_) return AdError{AdError::Internal, "The ads SDK has not been initialised."};
    if (adUnitId.empty()) return AdError{AdError::InvalidRequest, "Invalid request: empty ad unit id."};
    if (!Application::internetReachable) return AdError{AdError::Network, "Network error."};
    if (fail < settings.failureRate) return AdError{AdError::Internal, "Internal error."};
    if (fill >= settings.fillRate) return AdError{AdError::NoFill, "No fill."};
    return std::nullopt;
}

void MobileAds::Load(AdFormat format, const std::string& adUnitId, LoadCallback done) {
    std::optional<AdError> error = Decide(adUnitId);
    std::shared_ptr<FullScreenAd> ad;
    if (!error) {
        ad = std::make_shared<FullScreenAd>();
        ad->format_ = format;
        ad->unitId_ = adUnitId;
        // Adverts and banners share this counter, so an id is not used twice between them. A
        // failed request takes none.
        ad->id_ = nextId_++;
    }
    if (!done) return;
    // The lambda is mutable so that it can move the advert out to the callback instead of keeping
    // a reference of its own.
    Report([done = std::move(done), ad = std::move(ad), error]() mutable { done(std::move(ad), error); },
           settings.loadSeconds);
}

std::shared_ptr<BannerView> MobileAds::CreateBanner(const std::string& adUnitId) {
    auto banner = std::make_shared<BannerView>();
    banner->unitId_ = adUnitId;
    banner->id_ = nextId_++;
    return banner;
}

void MobileAds::LoadBanner(const std::shared_ptr<BannerView>& banner) {
    if (!banner) return;
    std::optional<AdError> error = Decide(banner->unitId_);
    // The handlers are taken now, on the frame thread; one set on the banner after this call is
    // not heard for this load.
    std::function<void()> loaded = banner->OnBannerAdLoaded;
    std::function<void(const AdError&)> failed = banner->OnBannerAdLoadFailed;
    // The strip goes up on the frame thread; the handlers hear of it on the network's thread.
    Report(
        [this, banner, error, loaded, failed] {
            if (error) {
                if (failed) failed(*error);
                return;
            }
            RunOnNextFrame([this, banner] { bannerShown_ = banner; });
            if (loaded) loaded();
        },
        settings.loadSeconds);
}

void MobileAds::HideBanner(const std::shared_ptr<BannerView>& banner) {
    // Only the banner that is up can be taken down, so hiding an older one leaves its successor on
    // screen.
    if (banner && bannerShown_ == banner) bannerShown_.reset();
}

float MobileAds::LengthOf(AdFormat f) const {
    switch (f) {
        case AdFormat::AppOpen: return settings.appOpenSeconds;
        case AdFormat::Rewarded: return settings.rewardedSeconds;
        default: return settings.interstitialSeconds;
    }
}

void MobileAds::Show(const std::shared_ptr<FullScreenAd>& ad, std::function<void()> onRewardEarned) {
    if (!ad) return;
    if (showing_ || !ad->CanShowAd()) {
        // Both texts are string literals, which live as long as the program, so the job can carry
        // the bare pointer.
        const char* why = showing_ ? "Another advert is on screen." : "The advert has already been shown.";
        if (auto failed = ad->OnAdFullScreenContentFailed)
            Report([failed, why] { failed(AdError{AdError::Internal, why}); });
        return;
    }
    ad->shown_ = true;
    ++shows_;
    Showing s;
    s.ad = ad;
    // A negative length counts as 0, which lets the advert be closed at once.
    s.length = std::max(0.0f, LengthOf(ad->format_));
    s.creative = creatives_++;
    showing_ = s;
    // A reward callback passed with any other format is dropped here.
    onReward_ = ad->format_ == AdFormat::Rewarded ? std::move(onRewardEarned) : nullptr;
    Report(ad->OnAdImpressionRecorded);
}

void MobileAds::Tick(float unscaledDt) {
    if (!showing_) return;
    showing_->elapsed += unscaledDt;
    if (showing_->ad->format_ == AdFormat::Rewarded && showing_->ended() && !showing_->rewardReported) {
        showing_->rewardReported = true;
        // At least one report goes out even when rewardReports is 0 or less; a value of 3
        // schedules three, all with the same delay. rewardReported keeps later ticks from doing it
        // again.
        for (int i = 0; i < std::max(1, settings.rewardReports); ++i) Report(onReward_, settings.rewardDelaySeconds);
        onReward_ = nullptr;
    }
}

bool MobileAds::Close() {
    if (!showing_) return false;
    const bool rewarded = showing_->ad->format_ == AdFormat::Rewarded;
    // Before its end only a rewarded video may go; the other formats stay up and the caller gets
    // false.
    if (!rewarded && !showing_->ended()) return false;
    if (rewarded && !showing_->rewardReported)
        spdlog::info("ads: the rewarded video was closed after {:.1f} of {:.1f} s; no reward", showing_->elapsed,
                     showing_->length);
    // The advert is taken out first because the reset destroys the Showing that holds it, and its
    // closed handler is still needed below.
    std::shared_ptr<FullScreenAd> ad = std::move(showing_->ad);
    showing_.reset();
    // This drops only a reward not yet reported. One that Tick has already scheduled still
    // arrives, and with rewardDelaySeconds at 2 it may come after the closed event.
    onReward_ = nullptr;
    Report(ad->OnAdFullScreenContentClosed);
    return true;
}

void MobileAds::Click() {
    if (showing_) Report(showing_->ad->OnAdClicked);
}

// All nine settings are registered under their member names; a new one needs its own line here.
PETSHOP_REFLECT(AdNetworkSettings) {
    using S = AdNetworkSettings;
    t.Field("loadSeconds", &S::loadSeconds);
    t.Field("failureRate", &S::failureRate);
    t.Field("fillRate", &S::fillRate);
    t.Field("interstitialSeconds", &S::interstitialSeconds);
    t.Field("appOpenSeconds", &S::appOpenSeconds);
    t.Field("rewardedSeconds", &S::rewardedSeconds);
    t.Field("rewardDelaySeconds", &S::rewardDelaySeconds);
    t.Field("rewardReports", &S::rewardReports);
    t.Field("seed", &S::seed);
}

}  // namespace engine::services
