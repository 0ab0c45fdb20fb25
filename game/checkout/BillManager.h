#pragma once
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/render/WorldText.h"
#include "engine/ui/Text.h"
#include "game/model/GlobalClasses.h"

class Item;

// The till. While goods are scanned it shows the last line and the running total; a tapped payment
// switches it to the cash screen (the customer hands over a whole amount, the player lays the change
// on the counter from the note and coin buttons) or to the card screen (the player types the total on
// the keypad). An accepted payment books the money, lets the customer go and counts one served
// customer. Amounts are kept in whole cents (Money::RoundToCents) and compared exactly.
class BillManager : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panel_scanningScreen;
    engine::Ref<engine::WorldText> text_itemDetail;
    engine::Ref<engine::WorldText> text_totalAmt;
    engine::Ref<engine::GameObject> panel_cashPaymentScreen;
    engine::Ref<engine::WorldText> text_receivedAmt;
    engine::Ref<engine::WorldText> text_totalBillAmt;
    engine::Ref<engine::WorldText> text_changeAmt;
    engine::Ref<engine::WorldText> text_givingAmt;
    engine::Ref<engine::GameObject> panel_giveChange;
    engine::Ref<engine::GameObject> cashStartPoint;  // the drawer, where change comes from
    engine::Ref<engine::GameObject> cashEndPoint;    // where the next note or coin lands
    std::vector<CurrencyNote> currencyNote;
    std::vector<CurrencyCoin> currencyCoin;
    float currencyPosY = 0.005f;  // the pile grows by this per note or coin
    engine::Ref<engine::GameObject> panel_cardPaymentScreen;
    engine::Ref<engine::GameObject> panel_addPayment;
    engine::Ref<engine::WorldText> text_cardTotalAmt;
    engine::Ref<engine::ui::Text> text_machineText;
    engine::Ref<engine::ui::Text> text_alert;
    std::shared_ptr<engine::AudioClip> _noteClip;
    std::shared_ptr<engine::AudioClip> _coinClip;
    std::shared_ptr<engine::AudioClip> _cashRegisterOkClip;
    std::shared_ptr<engine::AudioClip> _cardButtonClip;
    std::shared_ptr<engine::AudioClip> _cardOkClip;
    std::shared_ptr<engine::AudioClip> incorrectAmtClip;

    int cashReceived = 0;
    float totalAmt = 0.0f;
    float change = 0.0f;
    float givingAmt = 0.0f;
    float cardFinalAmt = 0.0f;
    float extraChange = 0.0f;
    std::string currentCardValue;
    std::vector<CurrencyList> list_currency;  // the change on the counter, oldest first
    CurrencyList _currencyItem;               // the one on its way back to the drawer
    glm::vec3 cashEndPos{0.0f};

    static inline engine::Event<Item*> a_OnUpdateItemDetail;
    static inline engine::Event<> a_OnCashCollected;                    // the customer's cash was taken
    static inline engine::Event<engine::GameObject*> a_OnCardCollected; // the customer's card was taken
    static inline engine::Event<> a_OnRemoveCurrencyFromCounter;        // notes and coins leave the counter

    inline static const glm::vec4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
    inline static const glm::vec4 kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    inline static const glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
    inline static const std::string kIncorrectAmount = "Incorrect Amount";

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void UpdateItemDetail(Item* item);
    void CashCollected();
    void CardCollected(engine::GameObject* card);
    // The same, for scene data and scripts, which hand over references.
    void CardCollected(engine::Ref<engine::GameObject> card) { CardCollected(card.get()); }

    // The till's buttons.
    void GiveNote(int index);
    void GiveCoin(int index);
    void UndoLastAmount();
    void CashOkButtonClick();
    void EnterBill(std::string value);
    void Backspace();
    void Clear();
    void CardOkButtonClick();
    void TurnOffAlert();

    int GetRandomAmount();
    float GetRandomAngle();
    float GetRandomPos();

    // Which payment the till is taking; only that screen's OK can accept.
    bool IsTakingCash() const { return takingCash_; }
    bool IsTakingCard() const { return takingCard_; }

private:
    void UpdateGivingChangeOnScreen(float amount);
    void GiveCurrency(const std::shared_ptr<engine::Prefab>& prefab, float amount, glm::vec3 offset,
                      const std::shared_ptr<engine::AudioClip>& clip);
    void ResetComputerScreen();
    void Book(float cashDelta, float income, float otherCosts);
    static void Play(const std::shared_ptr<engine::AudioClip>& clip);
    static void SetText(const engine::Ref<engine::WorldText>& t, const std::string& s);
    void ShowMachineText();

    bool takingCash_ = false;
    bool takingCard_ = false;
};
