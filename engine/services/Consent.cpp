/*
 * Works out whether the player must be asked about personalised adverts, runs the asking and keeps
 * the answer. Update settles status_ from the stored record and opens the way for LoadForm, which
 * hands out one shared form. Showing that form parks the caller's callback in pending_, and a
 * filled pending_ is what marks the dialog as up. Answer then stores the choice and releases the
 * callback, while SetAnswer does the same without needing a dialog. Callbacks go through
 * worker_.Schedule rather than being called in place, so a caller always gets control back first.
 */
#include "engine/services/Consent.h"

#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "engine/services/ServiceWorker.h"
#include "engine/storage/PreferenceStore.h"

namespace engine::services {

using engine::storage::PreferenceStore;

ConsentInformation::ConsentInformation(ServiceWorker& worker) : worker_(worker) {}

std::optional<bool> ConsentInformation::StoredAnswer() {
    PreferenceStore* prefs = PreferenceStore::Current();
    // No store or no key simply means the player has not answered yet, so this returns without the
    // warning below.
    if (!prefs || !prefs->HasKey(kRecordKey)) return std::nullopt;
    auto value = prefs->Get(kRecordKey);
    std::string why;
    if (!value || value->kind != PreferenceStore::Kind::String) {
        why = "it is not text";
    } else {
        // With exceptions turned off, broken text gives a discarded value instead of a throw. The
        // checks then run from the outside in, and the first one that fails names the reason for
        // the log.
        auto j = nlohmann::json::parse(value->s, nullptr, false);
        if (j.is_discarded() || !j.is_object()) why = "it is not a JSON object";
        else if (!j.contains("version") || j["version"] != kRecordVersion) why = "its version is unknown";
        else if (!j.contains("ads") || !j["ads"].is_string()) why = "it has no answer";
        else if (j["ads"] == "personalised") return true;
        else if (j["ads"] == "non_personalised") return false;
        else why = "its answer is unknown";
    }
    spdlog::warn("consent: the stored consent record cannot be read ({}); asking the player again", why);
    return std::nullopt;
}

void ConsentInformation::Store(bool accepted) {
    PreferenceStore* prefs = PreferenceStore::Current();
    if (!prefs) {
        spdlog::warn("consent: no preference store; the answer holds for this run only");
        return;
    }
    // Cut to whole seconds so that %S prints no fraction. The system clock counts in UTC, which is
    // what the literal Z in the format says.
    auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    nlohmann::json record{{"version", kRecordVersion},
                          {"ads", accepted ? "personalised" : "non_personalised"},
                          {"answered", fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now)}};
    prefs->SetString(kRecordKey, record.dump());
}

void ConsentInformation::Update(const ConsentRequestParameters& params, std::function<void(std::optional<FormError>)> done) {
    // Decided now on the frame thread, so the status is current when the callback's work runs.
    std::optional<bool> answer = StoredAnswer();
    // A stored answer wins over the debug geography: with "non_personalised" on record the status
    // is Obtained even under NotEEA.
    if (answer) status_ = ConsentStatus::Obtained;
    else if (params.consentDebugSettings.debugGeography == DebugGeography::NotEEA) status_ = ConsentStatus::NotRequired;
    else status_ = ConsentStatus::Required;  // anywhere else the player is asked: privacy first
    updated_ = true;
    if (done) worker_.Schedule(worker_.now() + latencySeconds, [done = std::move(done)] { done(std::nullopt); });
}

void ConsentInformation::LoadForm(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> done) {
    if (!done) return;
    // Update must come first. Without it the caller gets error 1 and no form, still by way of the
    // worker but with no latency added.
    if (!updated_) {
        worker_.Schedule(worker_.now(), [done = std::move(done)] {
            done(nullptr, FormError{1, "Consent information has not been updated."});
        });
        return;
    }
    if (!form_) {
        form_ = std::make_shared<ConsentForm>();
        // The form keeps a plain pointer back to this object, so a form held by a caller must not
        // be shown once this object is gone.
        form_->owner_ = this;
    }
    worker_.Schedule(worker_.now() + latencySeconds, [done = std::move(done), form = form_] { done(form, std::nullopt); });
}

void ConsentForm::Show(std::function<void(std::optional<FormError>)> done) {
    if (owner_) owner_->ShowForm(std::move(done));
}

void ConsentInformation::ShowForm(std::function<void(std::optional<FormError>)> done) {
    // One dialog at a time: a second request gets error 2, and the first caller's callback stays
    // in place.
    if (pending_) {
        if (done) worker_.Schedule(worker_.now(), [done = std::move(done)] { done(FormError{2, "The consent form is already on screen."}); });
        return;
    }
    // An empty callback is swapped for one that does nothing, because formShowing and Answer take
    // an empty pending_ to mean that no dialog is up.
    pending_ = done ? std::move(done) : [](std::optional<FormError>) {};
}

void ConsentInformation::Answer(bool accepted) {
    if (!pending_) return;
    Store(accepted);
    status_ = ConsentStatus::Obtained;
    spdlog::info("consent: the player {} personalised adverts", accepted ? "accepted" : "declined");
    auto done = std::move(pending_);
    // A moved-from std::function may hold anything, so it is cleared by hand; otherwise
    // formShowing could stay true after the answer.
    pending_ = nullptr;
    worker_.Schedule(worker_.now(), [done = std::move(done)] { done(std::nullopt); });
}

void ConsentInformation::SetAnswer(bool accepted) {
    if (pending_) {
        Answer(accepted);  // the dialog on screen is answered too
        return;
    }
    Store(accepted);
    status_ = ConsentStatus::Obtained;
}

// Clearing updated_ as well means LoadForm refuses until Update has run again.
void ConsentInformation::Reset() {
    if (PreferenceStore* prefs = PreferenceStore::Current()) prefs->DeleteKey(kRecordKey);
    status_ = ConsentStatus::Unknown;
    updated_ = false;
}

}  // namespace engine::services
