/*
 * Runs the consent flow as a chain of callbacks: Start asks for an update, OnConsentInfoUpdated
 * loads a form or starts the ads, OnLoadConsentForm shows the form if consent is still required,
 * and OnShowForm starts the ads. The handlers are reached through the Dispatcher, so the chain
 * moves on only while its backlogs are being run. An error in a handler ends the chain there.
 * SetPersonalisedAds stands apart from the chain and can start the ads itself.
 */
#include "game/services/GDPRScript.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/services/Services.h"
#include "game/services/AdsManager.h"
#include "game/services/Dispatcher.h"

using engine::services::ConsentForm;
using engine::services::ConsentStatus;
using engine::services::FormError;

// Dereferences world(), so call it only while the component belongs to a world.
engine::services::ConsentInformation& GDPRScript::Consent() { return engine::services::ServicesSystem::Of(*world()).consent(); }

void GDPRScript::Start() { RequestConsentInfo(); }

void GDPRScript::RequestConsentInfo() {
    engine::services::ConsentRequestParameters params;
    params.tagForUnderAgeOfConsent = false;
    params.consentDebugSettings.debugGeography = engine::services::DebugGeography::EEA;
    params.consentDebugSettings.testDeviceHashedIds = {testDeviceHashedId};
    // The callbacks hold a Ref instead of a bare this, and test it only once they are back on the
    // frame loop, because the component may be destroyed while the request is out.
    engine::Ref<GDPRScript> self(this);
    Consent().Update(params, [self](std::optional<FormError> error) {
        Dispatcher::RunOnMainThread([self, error] {
            if (self) self->OnConsentInfoUpdated(error);
        });
    });
}

void GDPRScript::StartAds() {
    if (AdsManager* ads = AdsManager::instance.get()) ads->InitializeMobileAds();
}

void GDPRScript::OnConsentInfoUpdated(std::optional<FormError> error) {
    if (error) {
        spdlog::error("consent: updating the consent information failed: {}; adverts wait for the connectivity watch", error->message);
        return;
    }
    if (Consent().IsConsentFormAvailable()) LoadConsentForm();
    else StartAds();
}

void GDPRScript::LoadConsentForm() {
    engine::Ref<GDPRScript> self(this);
    Consent().LoadForm([self](std::shared_ptr<ConsentForm> form, std::optional<FormError> error) {
        // mutable lets the form be moved out of the closure; otherwise the captured pointer would
        // be const and std::move would only copy it.
        Dispatcher::RunOnMainThread([self, form = std::move(form), error]() mutable {
            if (self) self->OnLoadConsentForm(std::move(form), error);
        });
    });
}

void GDPRScript::OnLoadConsentForm(std::shared_ptr<ConsentForm> form, std::optional<FormError> error) {
    if (error) {
        spdlog::error("consent: loading the consent form failed: {}; adverts wait for the connectivity watch", error->message);
        return;
    }
    // Held in a member so that this component keeps the form alive after the handler returns,
    // while the dialog waits for its answer.
    _consentForm = std::move(form);
    if (Consent().status() == ConsentStatus::Required) {
        engine::Ref<GDPRScript> self(this);
        _consentForm->Show([self](std::optional<FormError> showError) {
            Dispatcher::RunOnMainThread([self, showError] {
                if (self) self->OnShowForm(showError);
            });
        });
    } else {
        // Any status other than Required shows no dialog: the form stays in _consentForm and the
        // ads start.
        StartAds();
    }
}

void GDPRScript::OnShowForm(std::optional<FormError> error) {
    if (error) {
        spdlog::error("consent: showing the consent form failed: {}; adverts wait for the connectivity watch", error->message);
        return;
    }
    StartAds();
    LoadConsentForm();  // a fresh form for later; consent now obtained, this starts the ads once more
}

void GDPRScript::Accept() { Consent().Answer(true); }
void GDPRScript::Decline() { Consent().Answer(false); }

// No stored answer counts as no, so personalisation stays off until the player has agreed to it.
bool GDPRScript::PersonalisedAds() { return engine::services::ConsentInformation::StoredAnswer().value_or(false); }

void GDPRScript::SetPersonalisedAds(bool on) {
    engine::World* world = engine::World::Current();
    if (!world) return;
    auto& services = engine::services::ServicesSystem::Of(*world);
    // Read before SetAnswer, because storing the answer can itself settle consent and would hide
    // that this was the first one.
    const bool wasSettled = AdsManager::ConsentSettled();
    services.consent().SetAnswer(on);
    services.ads().SetPersonalised(on);
    // Answering in the settings before the dialog did counts as answering it.
    if (!wasSettled)
        if (AdsManager* ads = AdsManager::instance.get(); ads && !ads->adsAreInitialized) ads->InitializeMobileAds();
}

PETSHOP_REFLECT(GDPRScript) {
    t.Field("testDeviceHashedId", &GDPRScript::testDeviceHashedId);
    t.Property("consentStatus", [](const GDPRScript& g) {
        // Goes through the game object with null checks, so a component outside a world reads as
        // Unknown instead of dereferencing null.
        engine::World* w = g.gameObject() ? g.gameObject()->world() : nullptr;
        return w ? engine::services::ServicesSystem::Of(*w).consent().status() : ConsentStatus::Unknown;
    });
    t.Property("formShowing", [](const GDPRScript& g) {
        engine::World* w = g.gameObject() ? g.gameObject()->world() : nullptr;
        return w && engine::services::ServicesSystem::Of(*w).consent().formShowing();
    });
    t.Op("RequestConsentInfo", &GDPRScript::RequestConsentInfo);
    t.Op("LoadConsentForm", &GDPRScript::LoadConsentForm);
    t.Op("Accept", &GDPRScript::Accept);
    t.Op("Decline", &GDPRScript::Decline);
    t.StaticProperty("personalisedAds", [] { return GDPRScript::PersonalisedAds(); });
    t.StaticOp("SetPersonalisedAds", &GDPRScript::SetPersonalisedAds);
}
