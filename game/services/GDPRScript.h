#pragma once
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/services/Consent.h"

// The advertising consent flow at launch: updates the consent information, shows the consent
// dialog when the player has not answered (or the stored answer cannot be read), and starts the
// ads layer once consent is settled. The consent SDK answers on its own thread; each answer is
// posted to the Dispatcher and handled on the frame loop.
class GDPRScript : public engine::Behaviour {
public:
    std::shared_ptr<engine::services::ConsentForm> _consentForm;
    // The hashed id of the developer's test device, sent with the debug geography.
    std::string testDeviceHashedId = "6F3C1A2B9D4E8F7A0B1C2D3E4F5A6B7C";

    void Start() override;

    void RequestConsentInfo();
    void OnConsentInfoUpdated(std::optional<engine::services::FormError> error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<engine::services::ConsentForm> form, std::optional<engine::services::FormError> error);
    void OnShowForm(std::optional<engine::services::FormError> error);

    // The dialog's buttons.
    void Accept();
    void Decline();
    // The settings panel's switch: personalised adverts or not.
    static bool PersonalisedAds();
    static void SetPersonalisedAds(bool on);

private:
    engine::services::ConsentInformation& Consent();
    void StartAds();
};
