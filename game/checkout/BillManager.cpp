/*
 * Runs a sale at the till from the first scanned item to the booked payment. Static events bring
 * in scanned items and the tapped cash or card. Each scan adds to totalAmt; a payment then opens
 * the cash or the card screen and sets takingCash_ or takingCard_, which the matching OK handler
 * requires. For cash, notes and coins add to givingAmt until it reaches change; for a card, the
 * keypad text must parse to exactly totalAmt. Both ways end in Book and then ResetComputerScreen,
 * in that order, because the reset zeroes the amounts to be booked.
 */
#include "game/checkout/BillManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <spdlog/spdlog.h>

#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/scene/SceneManager.h"
#include "engine/tween/Tween.h"
#include "game/audio/AudioManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/hud/UIManager.h"
#include "game/model/Money.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/ShopLevelManager.h"
#include "game/stock/Item.h"

namespace {

// Longer input than this would run off the keypad's display; further keys are ignored.
constexpr std::size_t kMaxCardDigits = 12;

void Show(const engine::Ref<engine::GameObject>& panel, bool on) {
    if (panel) panel->SetActive(on);
}

// CardCollected is overloaded, so its bare address would be ambiguous. This typed constant picks
// the raw-pointer overload, and gives Add and Remove the same pointer.
constexpr void (BillManager::*kCardCollected)(engine::GameObject*) = &BillManager::CardCollected;

std::string Dollars(float amount) { return "$" + Money::F2(amount); }

}  // namespace

// The events are static and outlive any one till, so every Add here needs its matching Remove in
// OnDisable.
void BillManager::OnEnable() {
    a_OnCashCollected.Add(this, &BillManager::CashCollected);
    a_OnCardCollected.Add(this, kCardCollected);
    a_OnUpdateItemDetail.Add(this, &BillManager::UpdateItemDetail);
}

void BillManager::OnDisable() {
    a_OnCashCollected.Remove(this, &BillManager::CashCollected);
    a_OnCardCollected.Remove(this, kCardCollected);
    a_OnUpdateItemDetail.Remove(this, &BillManager::UpdateItemDetail);
}

// GiveCurrency raises cashEndPoint with each piece laid down. The starting position is kept here
// so that CashOkButtonClick can put the marker back for the next customer.
void BillManager::Start() { cashEndPos = cashEndPoint ? cashEndPoint->transform()->position() : transform()->position(); }

// Adds one scanned item to the bill. The total lives in totalAmt and the screen text is only a
// copy of it; a null item changes nothing.
void BillManager::UpdateItemDetail(Item* item) {
    if (!item) return;
    const float price = item->ItemPrice();
    SetText(text_itemDetail, item->itemName + " ---------- $" + Money::F2(price));
    totalAmt = Money::Add(totalAmt, price);
    // Profit counts at the scan, whether or not the sale goes through.
    PrefKeys::TotalProfit(Money::Add(PrefKeys::TotalProfit(), item->ItemProfit()));
    SetText(text_totalAmt, Dollars(totalAmt));
}

void BillManager::CashCollected() {
    Show(panel_scanningScreen, false);
    Show(panel_cashPaymentScreen, true);
    Show(panel_giveChange, true);
    takingCash_ = true;
    takingCard_ = false;
    const int r = GetRandomAmount();
    // A bill beyond any int would make the draw meaningless; no shop sells that much at once.
    const int t = static_cast<int>(std::clamp(std::trunc(static_cast<double>(totalAmt)), 0.0, 1e9));
    // The lower bound t + 1 keeps the cash above the bill, so there is change to give. For a bill
    // of 12.40, t is 12 and the draw starts at 13; with 15 received, change becomes 2.60.
    cashReceived = engine::Random::Global().Range(t + 1, t + r);
    SetText(text_receivedAmt, Money::F2(static_cast<float>(cashReceived)));
    SetText(text_totalBillAmt, Money::F2(totalAmt));
    change = Money::Add(static_cast<float>(cashReceived), -totalAmt);
    SetText(text_changeAmt, Money::F2(change));
    // Nothing given yet: short, whatever colour the last customer's change left behind.
    if (text_givingAmt) text_givingAmt->color = kYellow;
}

void BillManager::CardCollected(engine::GameObject* card) {
    Show(panel_scanningScreen, false);
    Show(panel_cardPaymentScreen, true);
    Show(panel_addPayment, true);
    takingCard_ = true;
    takingCash_ = false;
    // A tap has already stored the card in MyHelper before raising the event. This fills the slot
    // only when it is empty, as when the op is called directly, so that CardOkButtonClick has a
    // card to put away.
    if (card && !MyHelper::currCustomerCard) MyHelper::currCustomerCard.Reset(card);
    SetText(text_cardTotalAmt, Money::F2(totalAmt));
}

// Takes a signed step: GiveCurrency passes the piece's amount and UndoLastAmount passes it
// negated. The colour then compares the new sum with the change due.
void BillManager::UpdateGivingChangeOnScreen(float amount) {
    givingAmt = Money::Add(givingAmt, amount);
    SetText(text_givingAmt, Money::F2(givingAmt));
    change = Money::RoundToCents(change);
    // The sums above are already updated, so a missing label costs only the colour.
    if (!text_givingAmt) return;
    // Exact equality works because both sides are rounded to whole cents. With 2.60 due, 2.00
    // given shows yellow, 2.60 green and 3.00 red.
    if (change == givingAmt) text_givingAmt->color = kGreen;
    else if (change > givingAmt) text_givingAmt->color = kYellow;
    else text_givingAmt->color = kRed;
}

void BillManager::GiveNote(int index) {
    if (!takingCash_) return;  // the tray is only open for a cash payment
    // The sign is tested before the cast; a negative index turned into size_t would become a huge
    // number.
    if (index < 0 || static_cast<std::size_t>(index) >= currencyNote.size()) {
        spdlog::warn("till: no note {} in the tray of {}; the press is ignored", index, currencyNote.size());
        return;
    }
    GiveCurrency(currencyNote[index].currency, currencyNote[index].amount, glm::vec3(0.0f), _noteClip);
}

void BillManager::GiveCoin(int index) {
    if (!takingCash_) return;
    if (index < 0 || static_cast<std::size_t>(index) >= currencyCoin.size()) {
        spdlog::warn("till: no coin {} in the tray of {}; the press is ignored", index, currencyCoin.size());
        return;
    }
    // Coins scatter around the pile instead of stacking on it.
    const float dx = GetRandomPos();
    // Each offset is drawn in its own statement, since the evaluation order of constructor
    // arguments is unspecified; x takes the first draw and z the second.
    const float dz = GetRandomPos();
    GiveCurrency(currencyCoin[index].currency, currencyCoin[index].amount, glm::vec3(dx, 0.0f, dz), _coinClip);
}

// Counts one piece of change, then shows it. The amount and the undo entry are recorded even when
// no model can be made, so the sum on screen and list_currency stay in step.
void BillManager::GiveCurrency(const std::shared_ptr<engine::Prefab>& prefab, float amount, glm::vec3 offset,
                               const std::shared_ptr<engine::AudioClip>& clip) {
    UpdateGivingChangeOnScreen(amount);
    // Without its marker object, either end of the move falls back to the till's own transform.
    engine::Transform* from = cashStartPoint ? cashStartPoint->transform() : transform();
    engine::Transform* to = cashEndPoint ? cashEndPoint->transform() : transform();
    engine::GameObject* money = nullptr;
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (prefab && scenes) money = scenes->Instantiate(prefab, from->position(), from->rotation());
    if (money) {
        // The target is worked out before cashEndPoint is raised below, so this piece lands at the
        // present height and the next one lands currencyPosY higher.
        engine::tween::Move(money->transform(), to->position() + offset, 0.3f);
        engine::tween::Rotate(money->transform(), glm::vec3(0.0f, GetRandomAngle(), 0.0f), 0.3f);
    } else {
        spdlog::warn("till: the {} piece has no model to lay on the counter; it counts without one", Money::F2(amount));
    }
    if (cashEndPoint) cashEndPoint->transform()->Translate(glm::vec3(0.0f, currencyPosY, 0.0f));
    // A null model is stored as well; UndoLastAmount needs the amount and handles the missing
    // object by itself.
    list_currency.emplace_back(engine::Ref<engine::GameObject>(money), amount);
    Play(clip);
}

// Takes back the newest piece: last in, first out, which matches the pile. The sum drops at once,
// while the model is destroyed only after it has slid back to the drawer.
void BillManager::UndoLastAmount() {
    if (list_currency.empty()) return;
    _currencyItem = list_currency.back();
    list_currency.pop_back();
    UpdateGivingChangeOnScreen(-_currencyItem.amount);
    if (engine::GameObject* money = _currencyItem.currency.get()) {
        const glm::vec3 drawer = cashStartPoint ? cashStartPoint->transform()->position() : transform()->position();
        engine::Ref<engine::GameObject> ref(money);
        // The callback runs 0.15 seconds later, when the piece or the till may be gone. Both are
        // therefore captured as Refs and tested before use, self before any member is touched.
        engine::tween::Move(money->transform(), drawer, 0.15f).OnComplete([this, ref, self = engine::Ref<BillManager>(this)] {
            if (ref) ref->world()->Destroy(ref.get());
            // A later undo may already have taken the slot.
            if (self && _currencyItem.currency == ref) _currencyItem = CurrencyList();
        });
    } else {
        _currencyItem = CurrencyList();
    }
    // Undoes the raise made in GiveCurrency, so the next piece lands where the removed one lay.
    if (cashEndPoint) cashEndPoint->transform()->Translate(glm::vec3(0.0f, -currencyPosY, 0.0f));
}

void BillManager::CashOkButtonClick() {
    // Only the open cash screen accepts; a stray OK on the scanning screen would book the bill unpaid.
    if (!takingCash_) return;
    // Too little change is refused and the screen stays open. Too much is accepted, and the
    // surplus is booked as a cost below.
    if (givingAmt < change) return;
    // Cleared before any event is raised, so a second OK arriving during or after the handlers
    // stops at the guard and cannot book twice.
    takingCash_ = false;
    // Only the till's records are dropped here; the event on the next line tells listeners that
    // the pieces leave the counter.
    list_currency.clear();
    if (!a_OnRemoveCurrencyFromCounter.empty()) a_OnRemoveCurrencyFromCounter.Raise();
    if (!CashCounterInteractable::a_OnCustomerIsFree.empty()) CashCounterInteractable::a_OnCustomerIsFree.Raise();
    if (!UIManager::a_OnToggleCashCounterExit.empty()) UIManager::a_OnToggleCashCounterExit.Raise(true);
    if (change < givingAmt) {
        extraChange = Money::Add(givingAmt, -change);
        // With a bill of 12.40, 15 received and 3.00 given instead of 2.60, extraChange is 0.40.
        // Cash rises by 12.00, which is 15 less 3.00, while income is 12.40 and other costs 0.40.
        Book(Money::Add(totalAmt, -extraChange), totalAmt, extraChange);
        if (!UIManager::a_OnShowCashAdded.empty()) UIManager::a_OnShowCashAdded.Raise(extraChange, true);
    } else {
        Book(totalAmt, totalAmt, 0.0f);
        if (!UIManager::a_OnShowCashAdded.empty()) UIManager::a_OnShowCashAdded.Raise(totalAmt, false);
    }
    if (!UIManager::a_OnUpdateCashOnScreen.empty()) UIManager::a_OnUpdateCashOnScreen.Raise();
    if (!ShopLevelManager::a_OnUpdateShopLevel.empty()) ShopLevelManager::a_OnUpdateShopLevel.Raise();
    // Must come after Book and the cash-added event, as it sets totalAmt, change and givingAmt to
    // zero.
    ResetComputerScreen();
    if (cashEndPoint) cashEndPoint->transform()->SetPosition(cashEndPos);
    Play(_cashRegisterOkClip);
}

void BillManager::EnterBill(std::string value) {
    // A key that would pass the limit is refused whole, not cut short. With 11 characters typed,
    // "0" still fits but "00" does not.
    if (currentCardValue.size() + value.size() > kMaxCardDigits) return;
    currentCardValue += value;
    ShowMachineText();
    Play(_cardButtonClip);
}

// Works on the displayed text when there is a display and copies the result back to
// currentCardValue, so both hold the same string afterwards.
void BillManager::Backspace() {
    std::string shown = text_machineText ? text_machineText->text : currentCardValue;
    if (shown.empty()) return;
    // A whole character, should a key ever carry more than one byte.
    std::size_t cut = shown.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    // Continuation bytes in UTF-8 have the form 10xxxxxx, and the loop has stepped back over them
    // to the character's first byte. For "12.5" cut is 3, which leaves "12.".
    shown.erase(cut);
    currentCardValue = shown;
    ShowMachineText();
    Play(_noteClip);
}

void BillManager::Clear() {
    currentCardValue.clear();
    ShowMachineText();
    cardFinalAmt = 0.0f;
    Play(_noteClip);
}

// Accepts the card only if the typed text is a number equal to the bill. A wrong entry keeps the
// card screen and the typed text, so the player can correct it and try again.
void BillManager::CardOkButtonClick() {
    if (!takingCard_) return;
    const std::string shown = text_machineText ? text_machineText->text : currentCardValue;
    float parsed = 0.0f;
    const char* first = shown.data();
    const char* last = first + shown.size();
    auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::fixed);
    // The whole text must be consumed: "12.4x" and "1.2.3" stop early and fail. The finite test
    // turns away words such as "inf", which from_chars accepts.
    const bool read = !shown.empty() && ec == std::errc() && end == last && std::isfinite(parsed);
    if (read) cardFinalAmt = Money::RoundToCents(parsed);
    // An unread entry leaves cardFinalAmt at its earlier value, which could happen to match, so
    // read is tested first. "12.4" and "12.40" both match a bill of 12.40.
    if (!read || cardFinalAmt != totalAmt) {
        if (text_alert) text_alert->text = kIncorrectAmount;
        // The alert stays its full two seconds after the latest wrong try.
        engine::CancelInvoke(this, "TurnOffAlert");
        engine::Invoke(this, "TurnOffAlert", 2.0f);
        Play(incorrectAmtClip);
        return;
    }
    // Closed before booking and events, so a repeated OK returns at the guard.
    takingCard_ = false;
    Book(totalAmt, totalAmt, 0.0f);
    if (!UIManager::a_OnUpdateCashOnScreen.empty()) UIManager::a_OnUpdateCashOnScreen.Raise();
    if (!UIManager::a_OnShowCashAdded.empty()) UIManager::a_OnShowCashAdded.Raise(totalAmt, false);
    Clear();
    ResetComputerScreen();
    if (!CashCounterInteractable::a_OnCustomerIsFree.empty()) CashCounterInteractable::a_OnCustomerIsFree.Raise();
    if (!UIManager::a_OnToggleCashCounterExit.empty()) UIManager::a_OnToggleCashCounterExit.Raise(true);
    if (!ShopLevelManager::a_OnUpdateShopLevel.empty()) ShopLevelManager::a_OnUpdateShopLevel.Raise();
    if (engine::GameObject* card = MyHelper::currCustomerCard.get()) card->SetActive(false);
    // Emptied for the next customer, because CardCollected does not replace a card that is already
    // stored.
    MyHelper::currCustomerCard.Reset();
    Play(_cardOkClip);
}

void BillManager::TurnOffAlert() {
    if (text_alert) text_alert->text.clear();
}

// This is the upper offset for the cash drawn in CashCollected. Starting at 5 keeps t + r above t
// + 1, so that range is not empty.
int BillManager::GetRandomAmount() { return engine::Random::Global().Range(5, 50); }
float BillManager::GetRandomAngle() { return static_cast<float>(engine::Random::Global().Range(-60, 60)); }
float BillManager::GetRandomPos() { return engine::Random::Global().Range(-0.15f, 0.15f); }

// Returns the till to scanning with an empty bill and no payment open. It leaves the keypad entry
// alone, which Clear handles on the card path.
void BillManager::ResetComputerScreen() {
    Show(panel_giveChange, false);
    Show(panel_cashPaymentScreen, false);
    Show(panel_cardPaymentScreen, false);
    Show(panel_addPayment, false);
    Show(panel_scanningScreen, true);
    SetText(text_givingAmt, "$0.00");
    SetText(text_changeAmt, "$0.00");
    SetText(text_cardTotalAmt, "$0.00");
    SetText(text_totalAmt, "$0.00");
    SetText(text_itemDetail, "");
    change = 0.0f;
    givingAmt = 0.0f;
    totalAmt = 0.0f;
    takingCash_ = false;
    takingCard_ = false;
}

// The arguments are changes, added to the stored figures. Both callers keep cashDelta equal to
// income less otherCosts.
void BillManager::Book(float cashDelta, float income, float otherCosts) {
    PrefKeys::Cash(Money::Add(PrefKeys::Cash(), cashDelta));
    PrefKeys::Income(Money::Add(PrefKeys::Income(), income));
    if (otherCosts != 0.0f) PrefKeys::OtherCosts(Money::Add(PrefKeys::OtherCosts(), otherCosts));
}

void BillManager::Play(const std::shared_ptr<engine::AudioClip>& clip) {
    if (!AudioManager::a_OnPlayClip.empty()) AudioManager::a_OnPlayClip.Raise(clip);
}

// Serves the WorldText labels only. The keypad display and the alert are ui::Text and are written
// separately.
void BillManager::SetText(const engine::Ref<engine::WorldText>& t, const std::string& s) {
    if (t) t->text = s;
}

void BillManager::ShowMachineText() {
    if (text_machineText) text_machineText->text = currentCardValue;
}

PETSHOP_REFLECT(BillManager) {
    t.Field("panel_scanningScreen", &BillManager::panel_scanningScreen).Required();
    t.Field("text_itemDetail", &BillManager::text_itemDetail).Required();
    t.Field("text_totalAmt", &BillManager::text_totalAmt).Required();
    t.Field("panel_cashPaymentScreen", &BillManager::panel_cashPaymentScreen).Required();
    t.Field("text_receivedAmt", &BillManager::text_receivedAmt).Required();
    t.Field("text_totalBillAmt", &BillManager::text_totalBillAmt).Required();
    t.Field("text_changeAmt", &BillManager::text_changeAmt).Required();
    t.Field("text_givingAmt", &BillManager::text_givingAmt).Required();
    t.Field("panel_giveChange", &BillManager::panel_giveChange).Required();
    t.Field("cashStartPoint", &BillManager::cashStartPoint).Required();
    t.Field("cashEndPoint", &BillManager::cashEndPoint).Required();
    t.Field("currencyNote", &BillManager::currencyNote);
    t.Field("currencyCoin", &BillManager::currencyCoin);
    t.Field("currencyPosY", &BillManager::currencyPosY);
    t.Field("panel_cardPaymentScreen", &BillManager::panel_cardPaymentScreen).Required();
    t.Field("panel_addPayment", &BillManager::panel_addPayment).Required();
    t.Field("text_cardTotalAmt", &BillManager::text_cardTotalAmt).Required();
    t.Field("text_machineText", &BillManager::text_machineText).Required();
    t.Field("text_alert", &BillManager::text_alert).Required();
    t.Field("_noteClip", &BillManager::_noteClip);
    t.Field("_coinClip", &BillManager::_coinClip);
    t.Field("_cashRegisterOkClip", &BillManager::_cashRegisterOkClip);
    t.Field("_cardButtonClip", &BillManager::_cardButtonClip);
    t.Field("_cardOkClip", &BillManager::_cardOkClip);
    t.Field("incorrectAmtClip", &BillManager::incorrectAmtClip);
    t.Field("cashReceived", &BillManager::cashReceived);
    t.Field("totalAmt", &BillManager::totalAmt);
    t.Field("change", &BillManager::change);
    t.Field("givingAmt", &BillManager::givingAmt);
    t.Field("cardFinalAmt", &BillManager::cardFinalAmt);
    t.Field("extraChange", &BillManager::extraChange);
    t.Field("currentCardValue", &BillManager::currentCardValue);
    t.Field("list_currency", &BillManager::list_currency);
    t.Field("_currencyItem", &BillManager::_currencyItem);
    t.Field("cashEndPos", &BillManager::cashEndPos);
    // The two payment flags are private and get only a getter here, so they change through the
    // till's own methods.
    t.Property("IsTakingCash", [](const BillManager& b) { return b.IsTakingCash(); });
    t.Property("IsTakingCard", [](const BillManager& b) { return b.IsTakingCard(); });
    t.Op("CashCollected", &BillManager::CashCollected);
    // Picks the overload that takes a Ref, which forwards to the raw-pointer one used by the
    // event.
    t.Op("CardCollected", static_cast<void (BillManager::*)(engine::Ref<engine::GameObject>)>(&BillManager::CardCollected));
    t.Op("GiveNote", &BillManager::GiveNote);
    t.Op("GiveCoin", &BillManager::GiveCoin);
    t.Op("UndoLastAmount", &BillManager::UndoLastAmount);
    t.Op("CashOkButtonClick", &BillManager::CashOkButtonClick);
    t.Op("EnterBill", &BillManager::EnterBill);
    t.Op("Backspace", &BillManager::Backspace);
    t.Op("Clear", &BillManager::Clear);
    t.Op("CardOkButtonClick", &BillManager::CardOkButtonClick);
    t.Op("TurnOffAlert", &BillManager::TurnOffAlert);
    t.Op("GetRandomAmount", &BillManager::GetRandomAmount);
    t.Op("GetRandomAngle", &BillManager::GetRandomAngle);
    t.Op("GetRandomPos", &BillManager::GetRandomPos);
}
