/*
 * Draws what MobileAds says is on screen and passes the player's close, skip and click back to it.
 * Update polls the advert each frame, compares it with what was last drawn, and calls Present when
 * an advert appears or goes. Present also holds the game's menu state for as long as the advert is
 * up. Close and Skip only end the show in MobileAds; the panel itself comes down at the next
 * Update, when showing() gives null.
 */
#include "engine/services/panels/AdPresenter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/services/Services.h"

namespace engine::services {

namespace {
std::string WithSeconds(std::string text, int seconds) {
    const std::string token = "{s}";
    // Only the first token is replaced, and a text without one comes back as it was: "Close in
    // {s}" with 4 gives "Close in 4".
    if (auto at = text.find(token); at != std::string::npos) text.replace(at, token.size(), std::to_string(seconds));
    return text;
}
void SetShown(const Ref<GameObject>& go, bool on) {
    // A missing object is passed over, and SetActive is called only on a real change, so this can
    // be used every frame.
    if (go && go->activeSelf() != on) go->SetActive(on);
}
}  // namespace

void AdPresenter::Awake() {
    if (progress) progress->type = ui::ImageType::Filled;  // a bar that fills from the left
}

void AdPresenter::Present(bool shown) {
    shown_ = shown;
    SetShown(panel, shown);
    auto& input = world()->GetSystem<InputSystem>();
    if (shown) {
        // Remembers whether a menu was open before the advert, so that taking the advert down does
        // not close that menu too. This relies on Present being called only when the state
        // changes; a second call with true would record the advert's own setting.
        menuWasOpen_ = input.menuOpen();
        input.SetMenuOpen(true);  // the game waits; the pointer is free for the close control
    } else if (!menuWasOpen_) {
        input.SetMenuOpen(false);
    }
}

void AdPresenter::Update() {
    MobileAds& ads = ServicesSystem::Of(*world()).ads();
    const MobileAds::Showing* s = ads.showing();
    // shown_ is what the panel last drew, so Present runs once when an advert comes up and once
    // when it goes.
    if (static_cast<bool>(s) != shown_) Present(s != nullptr);
    if (s) {
        const bool rewarded = s->ad->format() == AdFormat::Rewarded;
        if (s->creative != creative_ && !creatives.empty()) {
            creative_ = s->creative;
            // The network's counter grows with each show and is wrapped to the list here: with
            // three creatives, number 4 gives index 1, the second one. The texts are set once per
            // show, not every frame.
            const HouseAd& c = creatives[static_cast<std::size_t>(creative_) % creatives.size()];
            if (headline) headline->text = c.headline;
            if (body) body->text = c.body;
            if (picture) picture->sprite = c.picture;
            if (backdrop) backdrop->color = c.color;
        }
        if (kindText) kindText->text = rewarded ? rewardedLabel : advertLabel;
        // Rounded up, so 5 seconds with 1.2 played leaves 3.8 and reads 4, and the count does not
        // reach 0 before the end.
        const int left = static_cast<int>(std::ceil(std::max(0.0f, s->length - s->elapsed)));
        if (countdownText)
            countdownText->text = s->ended() ? (rewarded ? rewardReadyText : closeReadyText)
                                             : WithSeconds(rewarded ? rewardInText : closeInText, left);
        // A length of 0 shows a full bar and avoids a division by zero.
        if (progress) progress->fillAmount = s->length > 0.0f ? std::clamp(s->elapsed / s->length, 0.0f, 1.0f) : 1.0f;
        SetShown(closeButton, ads.canClose());
        SetShown(skipButton, rewarded && !s->ended());
        // The menu keys: Enter or Escape close once allowed; Escape skips a video.
        if (VirtualInput::GetButtonDown("MenuSubmit") || VirtualInput::GetButtonDown("MenuCancel")) {
            if (ads.canClose()) Close();
            else if (rewarded && VirtualInput::GetButtonDown("MenuCancel")) Skip();
        }
    }
    const BannerView* b = ads.visibleBanner();
    // The banner gives way to a full-screen advert. From here on s may only be tested, not read
    // through, since Close or Skip above may have ended the show it points into.
    SetShown(banner, b != nullptr && !s);
    if (b != bannerShown_) {
        bannerShown_ = b;
        if (b && bannerText && !bannerLines.empty()) {
            // Moves on one line each time a banner appears, including the same one after it was
            // hidden, and starts over at the end of the list.
            bannerText->text = bannerLines[bannerLine_++ % bannerLines.size()];
        }
    }
}

void AdPresenter::OnDisable() {
    // Gives the menu state back if the presenter is switched off in the middle of an advert. The
    // advert itself stays up in MobileAds, so the next Update after enabling presents it again.
    if (shown_) Present(false);
}

void AdPresenter::Close() {
    MobileAds& ads = ServicesSystem::Of(*world()).ads();
    // MobileAds::Close would end a rewarded video early and forfeit the reward, so this control
    // checks canClose first.
    if (ads.canClose()) ads.Close();
}

void AdPresenter::Skip() {
    MobileAds& ads = ServicesSystem::Of(*world()).ads();
    // Limited to rewarded videos; skipping before the end gives up the reward.
    if (ads.showing() && ads.showing()->ad->format() == AdFormat::Rewarded) ads.Close();
}

// Does nothing when no advert is up, as MobileAds::Click checks for itself.
void AdPresenter::ClickAdvert() { ServicesSystem::Of(*world()).ads().Click(); }

PETSHOP_REFLECT(HouseAd) {
    t.Field("headline", &HouseAd::headline);
    t.Field("body", &HouseAd::body);
    t.Field("picture", &HouseAd::picture);
    t.Field("color", &HouseAd::color);
}

PETSHOP_REFLECT(AdPresenter) {
    t.Field("panel", &AdPresenter::panel).Required();
    t.Field("backdrop", &AdPresenter::backdrop);
    t.Field("kindText", &AdPresenter::kindText);
    t.Field("headline", &AdPresenter::headline).Required();
    t.Field("body", &AdPresenter::body).Required();
    t.Field("picture", &AdPresenter::picture);
    t.Field("countdownText", &AdPresenter::countdownText).Required();
    t.Field("progress", &AdPresenter::progress);
    t.Field("closeButton", &AdPresenter::closeButton).Required();
    t.Field("skipButton", &AdPresenter::skipButton);
    t.Field("banner", &AdPresenter::banner).Required();
    t.Field("bannerText", &AdPresenter::bannerText);
    t.Field("creatives", &AdPresenter::creatives);
    t.Field("bannerLines", &AdPresenter::bannerLines);
    t.Field("advertLabel", &AdPresenter::advertLabel);
    t.Field("rewardedLabel", &AdPresenter::rewardedLabel);
    t.Field("closeInText", &AdPresenter::closeInText);
    t.Field("rewardInText", &AdPresenter::rewardInText);
    t.Field("closeReadyText", &AdPresenter::closeReadyText);
    t.Field("rewardReadyText", &AdPresenter::rewardReadyText);
    // Gives the format's name, such as "Rewarded", or an empty string when no advert is up or the
    // presenter is not in a world.
    t.Property("showing", [](const AdPresenter& p) {
        World* w = p.gameObject() ? p.gameObject()->world() : nullptr;
        const MobileAds::Showing* s = w ? ServicesSystem::Of(*w).ads().showing() : nullptr;
        return s ? std::string(reflect::EnumName(s->ad->format())) : std::string();
    });
    t.Op("Close", &AdPresenter::Close);
    t.Op("Skip", &AdPresenter::Skip);
    t.Op("ClickAdvert", &AdPresenter::ClickAdvert);
}

}  // namespace engine::services
