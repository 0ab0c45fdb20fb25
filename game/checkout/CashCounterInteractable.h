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

    CashCounterInteractable() {
        _interactableType = InteractableType::CashCounter;
        _itemType = ItemType::CashCounter;
    }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Interact() override;

    void ExitCashCounter();
    void ArrangeCustomersInQue();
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
    bool haveCameraRest_ = false;
    glm::vec3 cameraRestPosition_{0.0f};  // local to the camera's parent
    glm::quat cameraRestRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};
