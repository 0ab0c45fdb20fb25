#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/reflect/Reflect.h"

namespace engine::services {

class ServiceWorker;

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
enum class DebugGeography { Disabled, EEA, NotEEA };

struct ConsentDebugSettings {
    DebugGeography debugGeography = DebugGeography::Disabled;
    std::vector<std::string> testDeviceHashedIds;
};

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
    ConsentDebugSettings consentDebugSettings;
};

struct FormError {
    int code = 0;
    std::string message;
};

class ConsentInformation;

// The consent dialog. Shown on the frame thread; its callback comes on the service worker once the
// player has answered.
class ConsentForm {
public:
    void Show(std::function<void(std::optional<FormError>)> done);

private:
    friend class ConsentInformation;
    ConsentInformation* owner_ = nullptr;
};

// The consent SDK stand-in. The player's answer is kept in the preference store under
// kRecordKey as a small JSON record; a record that is missing or cannot be read counts as no
// answer, so the player is asked again. Calls on the frame thread, callbacks on the worker.
class ConsentInformation {
public:
    static constexpr const char* kRecordKey = "ConsentRecord";
    static constexpr int kRecordVersion = 1;

    explicit ConsentInformation(ServiceWorker& worker);

    float latencySeconds = 0.2f;  // how long the stand-in takes to answer an update or a form load

    void Update(const ConsentRequestParameters& params, std::function<void(std::optional<FormError>)> done);
    ConsentStatus status() const { return status_; }
    bool IsConsentFormAvailable() const { return updated_; }
    void LoadForm(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> done);

    // The dialog is up, waiting for the player (the panel that draws it reads this).
    bool formShowing() const { return static_cast<bool>(pending_); }
    // The player's answer from the dialog: accepted lets adverts be personalised.
    void Answer(bool accepted);

    // The stored answer (true accepted, false declined), or none when missing or unreadable.
    static std::optional<bool> StoredAnswer();
    // The settings panel changes the answer without the dialog.
    void SetAnswer(bool accepted);
    // Forgets the answer: the next update asks again.
    void Reset();

private:
    friend class ConsentForm;
    void ShowForm(std::function<void(std::optional<FormError>)> done);
    static void Store(bool accepted);

    ServiceWorker& worker_;
    ConsentStatus status_ = ConsentStatus::Unknown;
    bool updated_ = false;
    std::function<void(std::optional<FormError>)> pending_;
    std::shared_ptr<ConsentForm> form_;
};

}  // namespace engine::services

PETSHOP_ENUM(engine::services::ConsentStatus, {0, "Unknown"}, {1, "NotRequired"}, {2, "Required"}, {3, "Obtained"});
PETSHOP_ENUM(engine::services::DebugGeography, {0, "Disabled"}, {1, "EEA"}, {2, "NotEEA"});
