#pragma once
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/events/CallbackList.h"
#include "engine/events/Event.h"
#include "engine/physics/Collider.h"
#include "engine/ui/CanvasGroup.h"
#include "game/interaction/Interactable.h"

class Customer;
class FirstPersonController;
class FirstPersonLook;

// The checkout counter. Taking it freezes the player and swings the camera behind the till, where
// the player taps the current customer's goods to scan them. It also owns the queue: customers in
// joining order, each sent to the queue point of its place in the line.
//
// While the player is seated there, a_OnScanItem holds the counter's step of the scan (one callback,
// assigned rather than added); every scanned unit calls it.
class CashCounterInteractable : public Interactable {
public:
    static inline engine::Callback<> a_OnScanItem;
    static inline engine::Event<> a_OnCustomerIsFree;     // the served customer may leave
    static inline engine::Event<> a_OnPutCardInMachine;   // the customer's card goes into the reader

    engine::Ref<engine::Collider> _collider;
    engine::Ref<engine::GameObject> _camTransform;  // the player's camera
    engine::Ref<engine::GameObject> camPos;         // the camera's pose at the till
    std::vector<engine::Ref<engine::GameObject>> billingQue;  // queue points; 0 is the head
    std::vector<engine::Ref<engine::GameObject>> itemDeskPos;  // where the goods are laid, in order
    engine::Ref<engine::GameObject> itemBillPos;  // the scan point scanned goods hop to
    engine::Ref<engine::GameObject> cardPos;      // the card reader's slot
    std::vector<engine::Ref<Customer>> l_customers;
    engine::Ref<Customer> _currentCustomer;
    engine::Ref<engine::ui::CanvasGroup> _canvasGroup;
    engine::CallbackList OnEnterCounter;
    engine::CallbackList OnExitCounter;
    engine::Ref<FirstPersonController> _controller;
    engine::Ref<FirstPersonLook> _mouseLook;

    static constexpr float kCameraMoveTime = 0.5f;
    static constexpr float kLineCheckInterval = 0.5f;  // seconds between looks along the line
    static constexpr float kInLine = 0.5f;              // metres from its point that count as standing there
    static constexpr float kLineProgress = 0.05f;       // metres a look that count as coming nearer
    static constexpr int kLineStalledLooks = 3;         // looks without coming nearer that count as stuck

    CashCounterInteractable() {
        _interactableType = InteractableType::CashCounter;
        _itemType = ItemType::CashCounter;
    }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Interact() override;
    void Update() override;

    void ExitCashCounter();
    void ArrangeCustomersInQue();
    // A customer who stands at its place in the line while the one ahead, still on the way, has come
    // no nearer for a while takes that one's place: the one standing blocks the way along the counter
    // to the head (the one ahead came from further off), and the line would wait for ever. Update
    // calls it every kLineCheckInterval.
    void CloseUpLine();
    void ScanItem();
    void PutCardInMachine();
    void CustomerIsFree();
    void ToggleCanvasGroup(int value);
    // Brings the camera back to where it sat on the player before the counter was taken (the exit
    // callbacks call it).
    void ReturnCamera();

    bool seated() const { return seated_; }

private:
    bool IsCashCounterInteracted() const;
    FirstPersonController* Controller();
    FirstPersonLook* MouseLook();
    static void SetPlayerInCrowd(FirstPersonController* controller, bool on);

    bool seated_ = false;
    float lineCheckClock_ = 0.0f;
    struct LineWatch {
        const Customer* customer;
        std::size_t place;
        float off;    // metres from its point
        int stalled;  // looks in a row without coming nearer
    };
    std::vector<LineWatch> lineWatch_;
    bool haveCameraRest_ = false;
    glm::vec3 cameraRestPosition_{0.0f};  // local to the camera's parent
    glm::quat cameraRestRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};
