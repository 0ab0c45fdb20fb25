#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Prefab.h"

class ShelfSpawner;

// Places a new shelf, or moves a placed one, through a coloured preview that follows a point on the
// floor ahead of the player, turns in 30° steps and shows whether the spot is free.
class ObjectPlacer : public engine::Behaviour {
public:
    static inline engine::Event<> a_OnEnterPlacementMode;
    static inline engine::Event<> a_OnExitPlacementMode;
    static inline engine::Event<> a_OnUpdateCustomerTarget;
    static inline engine::Event<bool> a_OnTogglePreviewBlocker;
    // shelf body, shelf object, shelf preview
    static inline engine::Event<engine::GameObject*, engine::GameObject*, engine::GameObject*> a_OnEnterChangePlacementMode;

    engine::Ref<ShelfSpawner> _shelfSpawner;
    engine::Ref<engine::GameObject> changePlacementBtn;
    std::shared_ptr<engine::Prefab> placeableObjectPrefab;
    std::shared_ptr<engine::Prefab> previewObjectPrefab;
    engine::Ref<engine::Camera> playerCamera;
    engine::LayerMask placementSurfaceLayerMask;
    glm::vec4 previewMaterial{0.3f, 0.9f, 0.4f, 0.45f};  // the preview's colour now
    glm::vec4 validColor{0.3f, 0.9f, 0.4f, 0.45f};
    glm::vec4 invalidColor{0.95f, 0.25f, 0.2f, 0.45f};
    float objectDistanceFromPlayer = 2.0f;
    float raycastStartVerticalOffset = 1.0f;
    float raycastDistance = 5.0f;
    std::shared_ptr<engine::AudioClip> placeObjectClip;
    float blockedSignDistance = 1.0f;  // the ghost's "Blocked" sign is never farther from the eye

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void EnterPlacementMode();
    void ExitPlacementMode();
    void EnterChangePlacementMode(engine::GameObject* body, engine::GameObject* shelf, engine::GameObject* preview);
    void PlaceObject();
    void RotateToRigh();
    void RotateToLeft();
    void ChangePlacementButtonClick();

    bool inPlacementMode() const { return _inPlacementMode; }
    bool validPreviewState() const { return _validPreviewState; }
    bool initialized() const { return _initialize; }
    float yaw() const { return currentY; }
    glm::vec3 currentPlacementPosition() const { return _currentPlacementPosition; }
    engine::GameObject* previewObject() const { return _previewObject.get(); }
    bool moving() const { return static_cast<bool>(_shelfParent); }

private:
    engine::Camera* Cam();
    bool Reachable(glm::vec3 from, glm::vec3 spot) const;
    void SetPreviewYaw(float yaw);
    void PaintPreview();
    void ShowBlockedSign(engine::GameObject* sign, engine::Camera* cam);
    static void RaiseBlocker(bool on);

    engine::Ref<engine::GameObject> _previewObject;
    engine::Ref<engine::GameObject> _shelfParent;
    engine::Ref<engine::GameObject> _shelfRoot;
    glm::vec3 _currentPlacementPosition{0.0f};
    bool _inPlacementMode = false;
    bool _validPreviewState = false;
    bool _initialize = false;
    float currentY = 0.0f;
    // Solid colliders of a shelf being moved: off while only its preview stands in for it.
    engine::SolidCollidersOff movedColliders_;
};
