/*
 * Runs the preview from entry to confirmation, for a new shelf and for a moved one. Events open
 * the mode; Update then reads the buttons, finds the floor point ahead of the camera, puts the
 * preview there and judges the spot. PlaceObject builds a shelf and leaves through
 * ExitPlacementMode, while ChangePlacementButtonClick gives the moved shelf the preview's pose and
 * does its own cleanup. _shelfParent, set on entry for a move, tells the two cases apart. The yaw
 * and floor point are kept between sessions, and the next preview starts from the floor point.
 */
#include "game/stock/ObjectPlacer.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneManager.h"
#include "game/audio/AudioManager.h"
#include "game/model/MyHelper.h"
#include "game/save/SaveIO.h"
#include "game/stock/PreviewObjectValidChecker.h"
#include "game/stock/ShelfInteractable.h"
#include "game/stock/ShelfSpawner.h"
#include "game/hud/UIManager.h"

using engine::Transform;

void ObjectPlacer::OnEnable() {
    a_OnEnterPlacementMode.Add(this, &ObjectPlacer::EnterPlacementMode);
    a_OnExitPlacementMode.Add(this, &ObjectPlacer::ExitPlacementMode);
    a_OnEnterChangePlacementMode.Add(this, &ObjectPlacer::EnterChangePlacementMode);
}

void ObjectPlacer::OnDisable() {
    // The events are static and can outlive this object, so every Add needs its matching Remove.
    a_OnEnterPlacementMode.Remove(this, &ObjectPlacer::EnterPlacementMode);
    a_OnExitPlacementMode.Remove(this, &ObjectPlacer::ExitPlacementMode);
    a_OnEnterChangePlacementMode.Remove(this, &ObjectPlacer::EnterChangePlacementMode);
}

// Can still be null when there is no main camera, so callers test the result.
engine::Camera* ObjectPlacer::Cam() { return playerCamera ? playerCamera.get() : engine::Camera::main(); }

void ObjectPlacer::RaiseBlocker(bool on) {
    if (!a_OnTogglePreviewBlocker.empty()) a_OnTogglePreviewBlocker.Raise(on);
}

void ObjectPlacer::SetPreviewYaw(float yaw) {
    if (_previewObject) _previewObject->transform()->SetRotation(Transform::Euler({0.0f, yaw, 0.0f}));
}

void ObjectPlacer::EnterPlacementMode() {
    if (_inPlacementMode || !_shelfSpawner) return;
    previewObjectPrefab = _shelfSpawner->shelfPreviewPrefab;
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (!previewObjectPrefab || !scenes) return;
    engine::Camera* cam = Cam();
    const float camYaw = cam ? cam->transform()->eulerAngles().y : 0.0f;
    // This preview is made for one session and destroyed by ExitPlacementMode; in a move the
    // caller supplies the preview instead.
    _previewObject.Reset(scenes->Instantiate(previewObjectPrefab, _currentPlacementPosition,
                                             Transform::Euler({0.0f, camYaw, 0.0f})));
    // After a confirmed move the first-frame turn is skipped: show the yaw the shelf will get.
    if (_initialize) SetPreviewYaw(currentY);
    // Update reads the buttons before it judges the spot, so a Place press on the first frame must
    // find the state invalid.
    _validPreviewState = false;
    _inPlacementMode = true;
    MyHelper::InPlacementMode = true;
    RaiseBlocker(true);
}

void ObjectPlacer::ExitPlacementMode() {
    if (_previewObject) world()->Destroy(_previewObject.get());
    _previewObject.Reset();
    _inPlacementMode = false;
    MyHelper::InPlacementMode = false;
    // Makes the next session begin with the turn to 90 degrees in Update.
    _initialize = false;
    RaiseBlocker(false);
}

void ObjectPlacer::EnterChangePlacementMode(engine::GameObject* body, engine::GameObject* shelf, engine::GameObject* preview) {
    if (_inPlacementMode || !shelf || !preview) return;
    _shelfParent.Reset(shelf);
    _shelfRoot.Reset(body);
    if (body) body->SetActive(false);
    // Stays in force until Restore() in ChangePlacementButtonClick.
    movedColliders_.Apply(shelf, false);
    _previewObject.Reset(preview);
    preview->transform()->SetPosition(_currentPlacementPosition);
    // The last yaw used, not the shelf's own; while _initialize is false, Update replaces it with
    // 90 degrees.
    SetPreviewYaw(currentY);
    preview->SetActive(true);
    _validPreviewState = false;
    _inPlacementMode = true;
    MyHelper::InPlacementMode = true;
    RaiseBlocker(true);
    if (changePlacementBtn) changePlacementBtn->SetActive(true);
}

void ObjectPlacer::PaintPreview() {
    for (engine::MeshRenderer* r : _previewObject->GetComponentsInChildren<engine::MeshRenderer>(true))
        r->material.color = previewMaterial;
}

void ObjectPlacer::Update() {
    if (_inPlacementMode) {
        using engine::VirtualInput;
        if (VirtualInput::GetButtonDown("RotateRight")) RotateToRigh();
        if (VirtualInput::GetButtonDown("RotateLeft")) RotateToLeft();
        if (VirtualInput::GetButtonDown("Place")) {
            if (moving()) ChangePlacementButtonClick();
            else PlaceObject();
        }
    }
    // Tested again because a confirmed placement above has just ended the mode and cleared the
    // preview.
    if (!_inPlacementMode || !_previewObject) return;
    engine::Camera* cam = Cam();
    if (!cam) return;

    // Only the heading counts, so looking down does not draw the preview nearer: a forward of
    // (0.6, -0.8, 0) becomes (1, 0, 0). Looking straight down leaves no heading, and the zero
    // vector avoids a division by zero.
    glm::vec3 f = cam->transform()->forward();
    f.y = 0.0f;
    const float len = glm::length(f);
    f = len > 1e-5f ? f / len : glm::vec3(0.0f);
    // With the default settings the ray starts 2 units ahead of the camera and 1 above it, and
    // reaches 4 below camera height.
    const glm::vec3 start = cam->transform()->position() + f * objectDistanceFromPlayer +
                            glm::vec3(0.0f, raycastStartVerticalOffset, 0.0f);
    engine::RaycastHit hit;
    // On a miss the last floor point stays, so the preview waits there instead of jumping.
    if (engine::Physics::Raycast(start, {0.0f, -1.0f, 0.0f}, hit, raycastDistance, placementSurfaceLayerMask,
                                 engine::QueryTriggerInteraction::Ignore))
        _currentPlacementPosition = hit.point;
    _previewObject->transform()->SetPosition(_currentPlacementPosition);

    if (!_initialize) {
        _initialize = true;
        SetPreviewYaw(90.0f);
        // PlaceObject builds the shelf from currentY, so it must match the turn just shown.
        currentY = _previewObject->transform()->eulerAngles().y;
    }

    auto* checker = _previewObject->GetComponentInChildren<PreviewObjectValidChecker>(true);
    // The path search runs only once the checker has passed the spot. A preview without a checker
    // is never valid.
    _validPreviewState = checker && checker->IsValid() && Reachable(cam->transform()->position(), _currentPlacementPosition);
    previewMaterial = _validPreviewState ? validColor : invalidColor;
    PaintPreview();
    // Red alone is easy to miss against a warm floor or for a colour-blind player.
    if (checker && checker->blockedSign) ShowBlockedSign(checker->blockedSign.get(), cam);
}

// The preview stands a stride ahead of the view, so it can land beyond a closed section's barrier
// or the counter: a shelf there would be out of reach of the player who stocks it and the
// customers who buy from it. The spot must be walkable to from where the player stands.
bool ObjectPlacer::Reachable(glm::vec3 from, glm::vec3 spot) const {
    auto* nav = world()->FindSystem<engine::NavMeshSystem>();
    // Without a nav mesh there is nothing to measure reach by, so the checker alone decides.
    if (!nav || !nav->hasNavMesh()) return true;
    std::vector<glm::vec3> corners;
    return nav->CalculatePath(from, spot, corners);
}

void ObjectPlacer::ShowBlockedSign(engine::GameObject* sign, engine::Camera* cam) {
    sign->SetActive(!_validPreviewState);
    if (_validPreviewState) return;
    // Hung on the line from the eye to its anchor over the ghost, never farther than
    // blockedSignDistance: a ghost standing half in a wall would hide a sign placed on it.
    Transform* anchor = sign->transform()->parent();
    const glm::vec3 eye = cam->transform()->position();
    const glm::vec3 target = anchor ? anchor->position() : sign->transform()->position();
    const glm::vec3 to = target - eye;
    const float d = glm::length(to);
    // With an anchor 2.5 units away and a limit of 1, the factor is 0.4 and the sign hangs 1 unit
    // from the eye; a nearer anchor is used as it is.
    sign->transform()->SetPosition(d > blockedSignDistance && d > 1e-5f ? eye + to * (blockedSignDistance / d) : target);
}

void ObjectPlacer::RotateToRigh() {
    // The yaw is not wrapped: twelve presses take 90 to -270, which faces the same way.
    currentY -= 30.0f;
    SetPreviewYaw(currentY);
}

void ObjectPlacer::RotateToLeft() {
    currentY += 30.0f;
    SetPreviewYaw(currentY);
}

void ObjectPlacer::PlaceObject() {
    if (!_inPlacementMode || !_validPreviewState || moving() || !_shelfSpawner) return;
    placeableObjectPrefab = _shelfSpawner->shelfPrefab;
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (!placeableObjectPrefab || !scenes) return;
    {
        // The box goes and its shelf comes in one save: a crash between the two would lose the shelf.
        SaveIO::Burst burst;
        engine::GameObject* shelf = scenes->Instantiate(placeableObjectPrefab, _currentPlacementPosition,
                                                        Transform::Euler({0.0f, currentY, 0.0f}));
        _shelfSpawner->SpawnShelf(shelf, false);
        // Ends the mode before the event below, so listeners already find it closed and another
        // Place press does nothing.
        ExitPlacementMode();
        if (!ShelfSpawner::a_OnObjectIsPlaced.empty()) ShelfSpawner::a_OnObjectIsPlaced.Raise();
        if (ShelfInteractable* placed = shelf ? shelf->GetComponent<ShelfInteractable>() : nullptr)
            placed->SaveGameData();
    }
    if (!UIManager::a_OnToggleCrateInteractionUI.empty()) UIManager::a_OnToggleCrateInteractionUI.Raise(false);
    RaiseBlocker(false);
    if (placeObjectClip && !AudioManager::a_OnPlayClip.empty()) AudioManager::a_OnPlayClip.Raise(placeObjectClip);
}

void ObjectPlacer::ChangePlacementButtonClick() {
    if (!_inPlacementMode || !_validPreviewState || !_previewObject) return;
    if (engine::GameObject* shelf = _shelfParent.get()) {
        Transform* p = _previewObject->transform();
        // Both are copied before the shelf moves: if the preview hangs under the shelf, moving the
        // shelf would carry it along.
        const glm::vec3 pos = p->position();
        const glm::quat rot = p->rotation();
        shelf->transform()->SetPosition(pos);
        shelf->transform()->SetRotation(rot);
    }
    _previewObject->SetActive(false);
    if (_shelfRoot) _shelfRoot->SetActive(true);
    movedColliders_.Restore();
    // The preview is only hidden and let go, not destroyed as in ExitPlacementMode, so the shelf
    // can offer it for another move.
    _previewObject.Reset();
    // moving() reads this reference; left set, the next Place press would be taken for a move.
    _shelfParent.Reset();
    _shelfRoot.Reset();
    _inPlacementMode = false;
    MyHelper::InPlacementMode = false;
    RaiseBlocker(false);
    // Raised once the shelf stands in its new pose with its colliders restored, so listeners work
    // from the final position.
    if (!a_OnUpdateCustomerTarget.empty()) a_OnUpdateCustomerTarget.Raise();
    if (changePlacementBtn) changePlacementBtn->SetActive(false);
}

PETSHOP_REFLECT(ObjectPlacer) {
    t.Field("_shelfSpawner", &ObjectPlacer::_shelfSpawner).Required();
    t.Field("changePlacementBtn", &ObjectPlacer::changePlacementBtn).Required();
    // Both prefabs are overwritten from _shelfSpawner when used, and previewMaterial by Update, so
    // values set here do not last.
    t.Field("placeableObjectPrefab", &ObjectPlacer::placeableObjectPrefab);
    t.Field("previewObjectPrefab", &ObjectPlacer::previewObjectPrefab);
    t.Field("playerCamera", &ObjectPlacer::playerCamera);
    t.Field("placementSurfaceLayerMask", &ObjectPlacer::placementSurfaceLayerMask);
    t.Field("previewMaterial", &ObjectPlacer::previewMaterial);
    t.Field("validColor", &ObjectPlacer::validColor);
    t.Field("invalidColor", &ObjectPlacer::invalidColor);
    t.Field("objectDistanceFromPlayer", &ObjectPlacer::objectDistanceFromPlayer);
    t.Field("raycastStartVerticalOffset", &ObjectPlacer::raycastStartVerticalOffset);
    t.Field("raycastDistance", &ObjectPlacer::raycastDistance);
    t.Field("placeObjectClip", &ObjectPlacer::placeObjectClip);
    t.Field("blockedSignDistance", &ObjectPlacer::blockedSignDistance);
    // Session state is exposed through getters alone; it changes through the methods and events.
    t.Property("_previewObject", [](const ObjectPlacer& o) { return engine::Ref<engine::GameObject>(o.previewObject()); });
    t.Property("_currentPlacementPosition", [](const ObjectPlacer& o) { return o.currentPlacementPosition(); });
    t.Property("_inPlacementMode", [](const ObjectPlacer& o) { return o.inPlacementMode(); });
    t.Property("_validPreviewState", [](const ObjectPlacer& o) { return o.validPreviewState(); });
    t.Property("_initialize", [](const ObjectPlacer& o) { return o.initialized(); });
    t.Property("currentY", [](const ObjectPlacer& o) { return o.yaw(); });
    t.Op("PlaceObject", &ObjectPlacer::PlaceObject);
    t.Op("RotateToRigh", &ObjectPlacer::RotateToRigh);
    t.Op("RotateToLeft", &ObjectPlacer::RotateToLeft);
    t.Op("ChangePlacementButtonClick", &ObjectPlacer::ChangePlacementButtonClick);
}
