// Walking, looking, the look-at turn and the controls-tutorial hooks of the player rig.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/InputSettings.h"
#include "engine/input/InputSystem.h"
#include "engine/input/VirtualInput.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/player/CameraLook.h"
#include "game/player/FPController.h"
#include "game/player/FirstPersonController.h"
#include "game/player/FirstPersonLook.h"
#include "game/player/FixedTouchField.h"
#include "game/player/TouchController.h"
#include "game/tutorial/TutorialManager.h"

using namespace engine;

namespace {

// Every step advances the simulation by this fixed amount, so frame counts in the tests read as
// time: 60 frames are one second and 240 are four.
constexpr float kFrame = 1.0f / 60.0f;

// Owns the world and, for the tutorial tests, a preference store on disk. Much of the state the
// player rig reads is static (input, action flags, the tutorial-started flags), so it has to be
// put back between tests or one test would decide the outcome of the next.
class PlayerTest : public ::testing::Test {
protected:
    // Two table tests call this and TearDown by hand for each row, on top of the calls the
    // framework makes, so both must cope with a fixture that is already set up or already torn
    // down.
    void SetUp() override {
        Physics::ResetSettings();
        Time::Reset();
        VirtualInput::Reset();
        MyHelper::inActionState = false;
        MyHelper::CanDetect = false;
        // These two flags make each tutorial hook fire once per run. Left set by an earlier test
        // or row, they would keep the hook from ever starting.
        FirstPersonLook::lookTutorialStarted = false;
        FirstPersonController::moveTutorialStarted = false;
        // When a table test calls SetUp again, this assignment destroys the world made before it,
        // and the next line points the current world at the new one.
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
    }
    // The world goes first, while it is still the current one and any preference store is still
    // installed, so whatever its objects do on destruction still finds both. A second call is
    // harmless: the world pointer is already null and the store branch is skipped.
    void TearDown() override {
        world_.reset();
        World::SetCurrent(nullptr);
        VirtualInput::Reset();
        MyHelper::inActionState = false;
        // Only tests that called Prefs() have a store. It is uninstalled before it is destroyed,
        // so the current pointer never dangles, and the folder is removed only after the store
        // that uses it is gone.
        if (prefs_) {
            storage::PreferenceStore::SetCurrent(nullptr);
            prefs_.reset();
            std::filesystem::remove_all(prefDir_);
        }
    }
    World& w() { return *world_; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) w().Step(kFrame);
    }
    void Ground() {
        GameObject* g = w().CreateObject("Ground");
        // The box is 0.1 thick, so centring it at -0.05 puts its top face at exactly y = 0, which
        // lets the tests read a body's y as its height above the floor.
        g->transform()->SetLocalPosition({0.0f, -0.05f, 0.0f});
        g->AddComponent<BoxCollider>()->size = {40.0f, 0.1f, 40.0f};
    }
    // A body with the own walker; standing on the ground when there is one.
    GameObject* Body(float yaw = 0.0f) {
        GameObject* b = w().CreateObject("Player");
        b->transform()->SetEulerAngles({0.0f, yaw, 0.0f});
        auto* cc = b->AddComponent<CharacterController>();
        cc->radius = 0.3f;
        cc->height = 1.7f;
        // The centre sits at half the height, so the capsule's lowest point is 0.85 - 1.7 / 2 = 0
        // and the object's own position is at its feet.
        cc->center = {0.0f, 0.85f, 0.0f};
        return b;
    }
    // Puts the tutorial at a given step in a fresh store. Call it after SetUp and before creating
    // the rig, so that the hooks see the step from their first frame on.
    void Prefs(TutorialStep step, int complete = 0) {
        // The process id in the folder name keeps test processes that run side by side from
        // opening the same file.
        prefDir_ = std::filesystem::temp_directory_path() / ("petshop-player-" + std::to_string(::getpid()));
        std::filesystem::create_directories(prefDir_);
        prefs_ = std::make_unique<storage::PreferenceStore>(prefDir_ / "prefs.db");
        // The PrefKeys setters write to whichever store is current, so it has to be installed
        // before the two calls below; with none installed their values would be dropped.
        storage::PreferenceStore::SetCurrent(prefs_.get());
        PrefKeys::TutorialStep(StepNumber(step));
        PrefKeys::IsTutorialComplete(complete);
    }

    std::unique_ptr<World> world_;
    std::unique_ptr<storage::PreferenceStore> prefs_;
    std::filesystem::path prefDir_;
};

// Heading in degrees from the forward vector's x and z: 0 along +z and 90 along +x, as forward (1,
// 0, 0) gives atan2(1, 0). The result lies between -180 and 180, so it jumps at the back and is
// not a running total of turns.
float Yaw(const Transform* t) {
    glm::vec3 f = t->forward();
    return glm::degrees(std::atan2(f.x, f.z));
}
// Positive means looking down: a forward y of -0.5 gives asin -30 and so a pitch of 30, the same
// sign CameraLook uses for XRotation.
float Pitch(const Transform* t) {
    glm::vec3 f = t->forward();
    // Rounding can leave a unit vector's component slightly beyond 1, where asin returns NaN,
    // hence the clamp.
    return -glm::degrees(std::asin(std::clamp(f.y, -1.0f, 1.0f)));
}

TEST_F(PlayerTest, StandingStillKeepsDownwardVelocityAtMinusOneAndDoesNotSink) {
    Ground();
    GameObject* b = Body();
    auto* fp = b->AddComponent<FPController>();
    // Half a second to settle first. The height reached here is the reference for the later check,
    // because the controller may come to rest slightly above the floor.
    Frames(30);
    float y = b->transform()->position().y;
    Frames(120);
    // A grounded walker holds a small constant push downwards. If gravity kept adding up instead,
    // two seconds at three times 9.81 would bring this to about -59.
    EXPECT_FLOAT_EQ(fp->downwardVelocity, -1.0f);
    EXPECT_FLOAT_EQ(fp->direction.y, -1.0f);
    EXPECT_NEAR(b->transform()->position().y, y, 1e-4f);
    // The resting height may leave a small gap above the floor but must not be below it.
    EXPECT_GE(y, 0.0f);
    EXPECT_LT(y, 0.1f);
}

// No ground is created, so the body falls from the first frame.
TEST_F(PlayerTest, WalkingOffAnEdgeAcceleratesByThreeTimesGravity) {
    GameObject* b = Body();
    auto* fp = b->AddComponent<FPController>();
    // The speed after one frame is the baseline, which takes whatever the first frame does out of
    // the comparison.
    Frames(1);
    float v1 = fp->downwardVelocity;
    Frames(30);
    // Thirty frames are half a second, so the speed must change by 9.81 x 3 x 0.5, about 14.7
    // units per second downwards.
    EXPECT_NEAR(fp->downwardVelocity - v1, -9.81f * 3.0f * 30 * kFrame, 1e-3f);
    EXPECT_LT(b->transform()->position().y, -1.0f);
}

TEST_F(PlayerTest, StickWalksAlongTheBodysOwnAxesAtTwoUnitsPerSecond) {
    struct Row {
        float yaw, h, v;
        glm::vec3 dir;
    };
    // The stick is read relative to the body, so the expected world direction turns with the yaw:
    // forward at yaw 90 is +x, and right at yaw 90 is -z. Each direction has length one and is
    // scaled by the walking speed below.
    const Row rows[] = {
        {0.0f, 0.0f, 1.0f, {0, 0, 1}},
        {90.0f, 0.0f, 1.0f, {1, 0, 0}},  // full stick forward, turned 90°
        {180.0f, 0.0f, 1.0f, {0, 0, -1}},
        {90.0f, 1.0f, 0.0f, {0, 0, -1}},  // strafing right while facing +x
        {0.0f, -1.0f, 0.0f, {-1, 0, 0}},
    };
    for (const Row& r : rows) {
        // Each row needs its own world and a centred stick, since an axis keeps its value until it
        // is set again and the previous row's body would still be standing on the floor.
        SetUp();
        Ground();
        GameObject* b = Body(r.yaw);
        b->AddComponent<FPController>();
        Frames(10);  // settle onto the floor
        glm::vec3 start = b->transform()->position();
        VirtualInput::SetAxis("Horizontal", r.h);
        VirtualInput::SetAxis("Vertical", r.v);
        Frames(60);
        glm::vec3 d = b->transform()->position() - start;
        SCOPED_TRACE("yaw " + std::to_string(r.yaw) + " h " + std::to_string(r.h) + " v " + std::to_string(r.v));
        // Sixty frames are one second, so the distance covered equals the speed of two units per
        // second. The tolerance is one percent of that.
        EXPECT_NEAR(d.x, r.dir.x * 2.0f, 0.02f);
        EXPECT_NEAR(d.z, r.dir.z * 2.0f, 0.02f);
        // Walking on the flat must not lift or sink the body.
        EXPECT_NEAR(d.y, 0.0f, 1e-3f);
        TearDown();
    }
}

TEST_F(PlayerTest, CameraLookPitchFollowsTheDragAndStopsAtNinety) {
    struct Row {
        float start, dragY, expected;
    };
    // The pitch change is the drag times 40 times the frame time, with the sign turned round: 10 x
    // 40 / 60 = 6.67 upwards, which is negative. From -88 that would reach -94.67 and from 85 a
    // drag of -30 would reach 105, so both stop at the limit.
    const Row rows[] = {
        {0.0f, 10.0f, -6.6666667f},  // 10 px up at 60 fps tilts up by 6.67°
        {0.0f, -10.0f, 6.6666667f},
        {-88.0f, 10.0f, -90.0f},
        {85.0f, -30.0f, 90.0f},
        {-90.0f, 500.0f, -90.0f},
    };
    for (const Row& r : rows) {
        GameObject* body = w().CreateObject("Body");
        GameObject* cam = w().CreateObject("Camera", body->transform());
        auto* look = cam->AddComponent<CameraLook>();
        look->PlayerBody = body;
        look->XRotation = r.start;
        look->LockAxis = {0.0f, r.dragY};
        // Update is called directly here and not through a world step, so nothing else would set
        // the frame time that it multiplies by.
        Time::deltaTime = kFrame;
        look->Update();
        EXPECT_NEAR(look->XRotation, r.expected, 1e-4f) << "from " << r.start << " drag " << r.dragY;
        // YMove keeps the full, unlimited movement. In the last row it is 500 x 40 / 60 = 333.3
        // although the pitch does not move at all.
        EXPECT_NEAR(look->YMove, r.dragY * 40.0f * kFrame, 1e-4f);
    }
}

TEST_F(PlayerTest, CameraLookTurnsTheBodyAndEasesTheCameraPitch) {
    GameObject* body = w().CreateObject("Body");
    GameObject* cam = w().CreateObject("Camera", body->transform());
    auto* look = cam->AddComponent<CameraLook>();
    look->PlayerBody = body;
    // The component does not clear LockAxis itself, so the same drag applies again in each of the
    // three frames and adds up to 30 degrees.
    look->LockAxis = {15.0f, 0.0f};  // 15 px right per frame: 10° a frame
    Frames(3);
    EXPECT_NEAR(Yaw(body->transform()), 30.0f, 1e-3f);
    look->LockAxis = {0.0f, -30.0f};  // one frame of 20° down, then hold
    Frames(1);
    // Without zeroing the drag, the next sixty frames would go on tilting the view down to its
    // limit.
    look->LockAxis = {0.0f, 0.0f};
    EXPECT_NEAR(look->XRotation, 20.0f, 1e-4f);
    // XRotation takes the new angle at once and the camera's rotation follows it. A first value
    // strictly between 0 and 20 proves the easing, and the check after another second proves that
    // it arrives.
    float first = Pitch(cam->transform());
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 20.0f);  // catches up over a few frames, not at once
    Frames(60);
    EXPECT_NEAR(Pitch(cam->transform()), 20.0f, 0.01f);
}

TEST_F(PlayerTest, TouchPadFollowsItsTouchOrFallsBackToTheMouse) {
    struct Row {
        int touches, pointerId;
        bool followsTouch;
    };
    // The pointer id is used as an index into the current touches, so it is valid from 0 up to one
    // less than their number. The false rows cover one past the end, no touches at all, the
    // mouse's id of -1 and an id far too large.
    const Row rows[] = {
        {2, 0, true}, {2, 1, true}, {2, 2, false}, {0, 0, false}, {1, -1, false}, {1, 5, false},
    };
    for (const Row& r : rows) {
        VirtualInput::Reset();
        // Touch ids start at 100 and the fingers stand 100 pixels apart, so mixing up a touch's id
        // with its index, or picking the wrong finger, gives a visibly different distance.
        for (int i = 0; i < r.touches; ++i) VirtualInput::BeginTouch(100 + i, {200.0f + i * 100.0f, 50.0f});
        VirtualInput::SetMousePosition({700.0f, 400.0f});
        auto* pad = w().CreateObject("Pad")->AddComponent<FixedTouchField>();
        ui::PointerEventData e;
        e.pointerId = r.pointerId;
        // The press position is the starting point for the first distance. With index 0 the pad
        // reports (200, 50) - (10, 20) = (190, 30), although the touch itself never moved.
        e.position = {10.0f, 20.0f};
        pad->OnPointerDown(e);
        pad->Update();
        glm::vec2 p = r.followsTouch ? glm::vec2(200.0f + r.pointerId * 100.0f, 50.0f) : glm::vec2(700.0f, 400.0f);
        EXPECT_EQ(pad->TouchDist, p - glm::vec2(10.0f, 20.0f)) << "touches " << r.touches << " id " << r.pointerId;
        EXPECT_EQ(pad->PointerOld, p);
        // The first Update moved PointerOld to the current point, so a second one without movement
        // must report zero and not the same drag again.
        pad->Update();  // no movement since
        EXPECT_EQ(pad->TouchDist, glm::vec2(0.0f));
        pad->OnPointerUp(e);
        // The pad drops its last distance in the Update after the release; a leftover value would
        // keep turning the camera.
        pad->Update();
        EXPECT_FALSE(pad->Pressed);
        EXPECT_EQ(pad->TouchDist, glm::vec2(0.0f));
    }
}

// TouchController adds the pad's drag to the look delta and stores the sum as the camera's
// LockAxis. The updates are called by hand in the order pad, then wiring, because the wiring reads
// the distance that the pad has just computed.
TEST_F(PlayerTest, TouchPadReportsOnlyItsOwnDragAndTheLookAddsTheMouse) {
    VirtualInput::Reset();
    VirtualInput::SetMousePosition({10.0f, 20.0f});
    auto* pad = w().CreateObject("Pad")->AddComponent<FixedTouchField>();
    GameObject* cam = w().CreateObject("Camera");
    auto* look = cam->AddComponent<CameraLook>();
    auto* wiring = cam->AddComponent<TouchController>();
    wiring->_FixedTouchField = pad;
    wiring->_CameraLook = look;
    VirtualInput::AddLookDelta({6.0f, -4.0f});  // the captured mouse

    // An unpressed pad stays at zero even though a mouse position is set, so the captured mouse is
    // the only contribution to the first check.
    pad->Update();  // not pressed
    EXPECT_EQ(pad->TouchDist, glm::vec2(0.0f));
    wiring->Update();
    EXPECT_EQ(look->LockAxis, glm::vec2(6.0f, -4.0f));

    ui::PointerEventData e;
    e.pointerId = -1;
    e.position = {10.0f, 20.0f};
    pad->OnPointerDown(e);
    // Five pixels to the right of the press point. The look delta from above still counts, because
    // nothing ends the input frame between the two halves, so the sum is 5 + 6 = 11 across and 0 -
    // 4 = -4 down.
    VirtualInput::SetMousePosition({15.0f, 20.0f});
    pad->Update();
    EXPECT_EQ(pad->TouchDist, glm::vec2(5.0f, 0.0f));
    wiring->Update();
    EXPECT_EQ(look->LockAxis, glm::vec2(11.0f, -4.0f));
}

// One body carries both walkers and a camera look, all with input pending and no floor below.
// Anything that ignores the action state shows up as a movement, a turn or a fall.
TEST_F(PlayerTest, NothingMovesWhileInActionState) {
    GameObject* b = Body(30.0f);  // no ground: it would fall
    b->AddComponent<FPController>();
    auto* kit = b->AddComponent<FirstPersonController>();
    GameObject* cam = w().CreateObject("Camera", b->transform());
    auto* look = cam->AddComponent<CameraLook>();
    look->PlayerBody = b;
    look->LockAxis = {20.0f, 20.0f};
    MyHelper::inActionState = true;
    VirtualInput::SetAxis("Vertical", 1.0f);
    glm::vec3 pos = b->transform()->position();
    glm::quat bodyRot = b->transform()->rotation(), camRot = cam->transform()->localRotation();
    Frames(30);
    // Compared exactly and not within a tolerance, since even a single frame of gravity would
    // change the position.
    EXPECT_EQ(b->transform()->position(), pos);
    EXPECT_EQ(b->transform()->rotation(), bodyRot);
    EXPECT_EQ(cam->transform()->localRotation(), camRot);
    EXPECT_EQ(look->XRotation, 0.0f);
    // Once the animation is over the same input moves it again.
    MyHelper::inActionState = false;
    // Freezing the other walker leaves FPController as the one that can move the body, so the
    // movement after the action state ends is its own.
    kit->playerFrozen = true;
    Frames(2);
    EXPECT_NE(b->transform()->position(), pos);
    EXPECT_NE(look->XRotation, 0.0f);
}

TEST_F(PlayerTest, FrozenControllerAndDisabledLookDoNothing) {
    GameObject* b = Body();
    auto* kit = b->AddComponent<FirstPersonController>();
    GameObject* cam = w().CreateObject("Camera", b->transform());
    auto* look = cam->AddComponent<FirstPersonLook>();
    kit->playerFrozen = true;
    look->enableMouseLook = false;
    VirtualInput::SetAxis("Vertical", 1.0f);
    glm::vec3 pos = b->transform()->position();
    // Look input is added again before every frame, so there is something to ignore in each of
    // them.
    for (int i = 0; i < 10; ++i) {
        VirtualInput::AddLookDelta({50.0f, 50.0f});
        Frames(1);
    }
    EXPECT_EQ(b->transform()->position(), pos);
    // There is no floor here either. A frozen controller skips gravity as well, unlike one whose
    // move controls are hidden, which still falls.
    EXPECT_EQ(kit->downwardVelocity, 0.0f);
    EXPECT_NEAR(Yaw(b->transform()), 0.0f, 1e-5f);
}

TEST_F(PlayerTest, LookAtPositionWaitsASecondThenTurnsInSixTenths) {
    GameObject* b = w().CreateObject("Body");
    GameObject* cam = w().CreateObject("Camera", b->transform());
    cam->transform()->SetLocalPosition({0.0f, 1.6f, 0.0f});
    // Starting 30 degrees down makes the levelling visible: a turn that left the pitch alone would
    // fail at the end.
    cam->transform()->SetLocalRotation(Transform::Euler({30.0f, 0.0f, 0.0f}));
    auto* look = cam->AddComponent<FirstPersonLook>();
    look->smoothing = 0.0f;
    Frames(1);
    // Seen from the origin, the point gives atan2(5, 0) = 90 degrees. It also lies 1.4 above the
    // camera, so aiming at its height would tilt the view up by about 15.6 degrees, which the
    // later check for a level view rules out.
    look->LookAtPosition(b->transform(), cam->transform(), {5.0f, 3.0f, 0.0f});  // due +x: yaw 90
    // The player's own looking is locked from the moment of the call, through the delay and the
    // turn, and not just while the view is moving.
    EXPECT_TRUE(look->restrictLook);
    Frames(60);  // the 1 s delay
    EXPECT_NEAR(Yaw(b->transform()), 0.0f, 1e-3f);
    EXPECT_NEAR(Pitch(cam->transform()), 30.0f, 1e-3f);
    EXPECT_FALSE(MyHelper::CanDetect);
    // 18 frames are 0.3 of the 0.6 seconds. The bounds are loose on purpose: they prove that a
    // turn is under way without fixing the shape of its easing.
    Frames(18);  // half-way through the turn
    float mid = Yaw(b->transform());
    EXPECT_GT(mid, 10.0f);
    EXPECT_LT(mid, 89.0f);
    EXPECT_TRUE(look->restrictLook);
    EXPECT_FALSE(MyHelper::CanDetect);
    // 60 + 18 + 18 = 96 frames, which is the one second of delay plus 0.6 seconds of turning.
    Frames(18);  // 1.6 s: done
    EXPECT_NEAR(Yaw(b->transform()), 90.0f, 1e-3f);
    EXPECT_NEAR(Pitch(cam->transform()), 0.0f, 1e-3f);  // level, not at the point's height
    EXPECT_TRUE(MyHelper::CanDetect);
    EXPECT_FALSE(look->restrictLook);
    // The look's own targets must match the view at the end of the turn. If they still held the
    // old angles, the next frame of normal looking would swing the view back; the thirty frames
    // below would show it.
    EXPECT_NEAR(look->targetYaw, 90.0f, 1e-3f);
    EXPECT_NEAR(look->targetPitch, 0.0f, 1e-3f);
    Frames(30);  // looking carries on from the new view
    EXPECT_NEAR(Yaw(b->transform()), 90.0f, 1e-3f);
}

TEST_F(PlayerTest, TutorialHooksCompleteTheirStepFourSecondsAfterTheFirstInputOncePerRun) {
    struct Row {
        TutorialStep step;
        int complete;
        bool look;   // the look hook or the walk hook
        bool input;  // the player looks or walks
        int raises;
    };
    using enum TutorialStep;
    // A step is completed only when the hook belongs to the current step, the tutorial is not
    // complete and the player really gave input. Just the first two rows meet all three
    // conditions.
    const Row rows[] = {
        {LookAround, 0, true, true, 1}, {Walk, 0, false, true, 1},  {LookAround, 0, true, false, 0},
        {Walk, 0, false, false, 0},     {Walk, 0, true, true, 0},   {LookAround, 0, false, true, 0},
        {LookAround, 1, true, true, 0}, {Walk, 1, false, true, 0},
    };
    for (const Row& r : rows) {
        // Clears the once-per-run flags as well as the world, so each row counts as a new run.
        SetUp();
        Prefs(r.step, r.complete);
        int raised = 0;
        // The event is static and outlives this row, while the handler refers to a local counter.
        // That is why it is removed under the same key before the row ends.
        TutorialManager::a_OnTutorialStepComplete.Add(&raised, [&raised] { ++raised; });
        // Only the hook under test is on the rig.
        auto rig = [&](const std::string& name) {
            GameObject* body = w().CreateObject(name);
            GameObject* cam = w().CreateObject(name + " Camera", body->transform());
            if (r.look) cam->AddComponent<FirstPersonLook>();
            else body->AddComponent<FirstPersonController>();
            return body;
        };
        // Ties the input to this world's frames, so a look delta lasts one frame and does not
        // count as looking in all the later ones.
        VirtualInput::Attach(w());
        GameObject* b = rig("Body");
        Frames(30);  // standing at the step without touching anything starts nothing
        if (r.input) {
            if (r.look) VirtualInput::AddLookDelta({8.0f, 0.0f});
            else VirtualInput::SetAxis("Vertical", 1.0f);
        }
        Frames(1);  // the hook starts its wait in this frame
        // Together with the frame above this makes 240 frames, and the step is still open. The
        // frame in which the wait starts does not count towards the four seconds, so the event
        // comes one frame later.
        Frames(239);
        SCOPED_TRACE("step " + std::to_string(StepNumber(r.step)) + (r.look ? " look" : " walk"));
        EXPECT_EQ(raised, 0);
        Frames(1);  // 4 s
        EXPECT_EQ(raised, r.raises);
        // Once per run: a new rig at the same step does not fire again.
        w().Destroy(b);
        rig("Body 2");
        // Walking rows need nothing here because the stick is still pushed from before, whereas a
        // look delta has to be given anew.
        if (r.input && r.look) VirtualInput::AddLookDelta({8.0f, 0.0f});
        // Ten seconds, far more than the four-second wait, so a second wait started by the new rig
        // would have raised the event by now.
        Frames(600);
        EXPECT_EQ(raised, r.raises);
        TutorialManager::a_OnTutorialStepComplete.Remove(&raised);
        TearDown();
    }
}

TEST_F(PlayerTest, HiddenControlGroupsHoldTheViewAndTheWalkerButNotGravity) {
    VirtualInput::Attach(w());  // each frame's drag is gone at its end, as in the game
    Prefs(TutorialStep::LookAround);
    int raised = 0;
    TutorialManager::a_OnTutorialStepComplete.Add(&raised, [&raised] { ++raised; });
    Ground();
    GameObject* body = Body();
    // Starting half a unit above the floor gives gravity something to do, so the test can tell a
    // walker that is held from one that is not updated at all.
    body->transform()->SetLocalPosition({0.0f, 0.5f, 0.0f});
    GameObject* cam = w().CreateObject("Camera", body->transform());
    GameObject* lookGroup = w().CreateObject("Look Controls");
    GameObject* moveGroup = w().CreateObject("Move Controls");
    lookGroup->SetActive(false);
    moveGroup->SetActive(false);
    auto* look = cam->AddComponent<FirstPersonLook>();
    look->_lookControls = Ref<GameObject>(lookGroup);
    auto* walker = body->AddComponent<FirstPersonController>();
    walker->_moveControls = Ref<GameObject>(moveGroup);
    VirtualInput::SetAxis("Vertical", 1.0f);
    // One second of steady input against both hidden groups. The look is fed every frame because
    // each delta is gone at the frame's end; the stick keeps its value.
    for (int i = 0; i < 60; ++i) {
        VirtualInput::AddLookDelta({10.0f, 0.0f});
        Frames(1);
    }
    EXPECT_NEAR(body->transform()->position().z, 0.0f, 1e-3f);
    EXPECT_LT(body->transform()->position().y, 0.1f);  // it still fell onto the floor
    EXPECT_NEAR(Yaw(body->transform()), 0.0f, 1e-3f);
    // Five seconds outlast the four-second wait, so if the blocked look had started it, the event
    // would have been raised by the end.
    Frames(300);
    EXPECT_EQ(raised, 0);  // a look that could not happen does not count for the step
    // Shown again, both answer at once.
    lookGroup->SetActive(true);
    moveGroup->SetActive(true);
    VirtualInput::AddLookDelta({100.0f, 0.0f});
    Frames(30);
    EXPECT_GT(body->transform()->position().z, 0.5f);
    EXPECT_GT(Yaw(body->transform()), 5.0f);
    VirtualInput::SetAxis("Vertical", 0.0f);
    // The handler refers to a local variable and the event is static, so it must not stay
    // registered after the test.
    TutorialManager::a_OnTutorialStepComplete.Remove(&raised);
}

TEST(InputSettingsTest, DefaultsRoundTripAndBadEntriesAreSkipped) {
    std::vector<std::string> errors;
    InputSettings d = InputSettings::Defaults();
    // Writing the defaults out and reading them back must change nothing and report nothing, so
    // the checks below start from an empty error list.
    InputSettings back = InputSettings::FromJson(d.ToJson(), errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(back.buttons, d.buttons);
    EXPECT_EQ(back.buttons.at("D"), (std::vector<std::string>{"G", "4", "Pad b"}));

    // Mixes faults with usable values in one input, so that a bad entry can be seen to cost only
    // itself: the good key beside it and the valid fieldOfView still have to arrive.
    auto j = nlohmann::json::parse(R"({
        "buttons": {"E": ["F", "NoSuchKey", 3], "Open": "Mouse Left"},
        "axes": {"Vertical": {"positive": ["Up"]}},
        "mouseSensitivity": -2, "fieldOfView": 80, "invertY": "yes"
    })");
    InputSettings s = InputSettings::FromJson(j, errors);
    // The unknown name and the number are dropped one by one and the rest of the list is kept.
    EXPECT_EQ(s.buttons.at("E"), std::vector<std::string>{"F"});
    EXPECT_EQ(s.buttons.at("Open"), d.buttons.at("Open"));  // not a list: kept as it was
    EXPECT_EQ(s.axes.at("Vertical").positive, std::vector<std::string>{"Up"});
    // An axis that names only one direction replaces only that one; the other keeps its default.
    EXPECT_EQ(s.axes.at("Vertical").negative, d.axes.at("Vertical").negative);
    // A negative sensitivity is refused as a whole and not clamped, so the default stays.
    EXPECT_EQ(s.mouseSensitivity, d.mouseSensitivity);
    EXPECT_EQ(s.fieldOfView, 80.0f);
    EXPECT_FALSE(s.invertY);
    EXPECT_EQ(errors.size(), 5u);  // NoSuchKey, 3, "Mouse Left" not a list, sensitivity, invertY
}

}  // namespace

// The keyboard and mouse of a desktop player reach the shop's controls through the default bindings.
TEST(InputSystemTest, DefaultBindingsPressTheShopControls) {
    // The flag is shared by the whole process, so it is remembered here and put back at the end
    // for the tests that follow.
    const bool wasHeadless = engine::Application::isHeadless;
    engine::Application::isHeadless = true;
    engine::VirtualInput::Reset();
    engine::World w;
    auto& input = w.GetSystem<engine::InputSystem>();
    input.SetSettings(engine::InputSettings::Defaults());
    // Feeds a made-up key event straight into the input system. The event is zeroed first, so
    // fields that are not set have a defined value.
    auto key = [&](SDL_Keycode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        input.HandleEvent(e);
    };
    struct Case {
        SDL_Keycode key;
        const char* control;
    };
    // Each key is checked by the control it presses, not by its letter: F and 3 both press Place,
    // and G presses the control named D.
    for (const Case& c : {Case{SDLK_e, "E"}, Case{SDLK_g, "D"}, Case{SDLK_f, "Place"}, Case{SDLK_3, "Place"},
                          Case{SDLK_q, "RotateLeft"}, Case{SDLK_r, "RotateRight"}, Case{SDLK_m, "ChangePlacement"},
                          Case{SDLK_1, "Open"}, Case{SDLK_2, "Close"}}) {
        SCOPED_TRACE(c.control);
        key(c.key, true);
        EXPECT_TRUE(engine::VirtualInput::GetButtonDown(c.control));
        key(c.key, false);
        // No world step runs in this test, so the input frame is ended by hand; otherwise a press
        // from one case could still be seen in the next.
        engine::VirtualInput::EndFrame();
        EXPECT_FALSE(engine::VirtualInput::GetButton(c.control));
    }
    // The physical D walks; it does not drop.
    key(SDLK_d, true);
    EXPECT_FALSE(engine::VirtualInput::GetButton("D"));
    EXPECT_GT(engine::VirtualInput::GetAxis("Horizontal"), 0.0f);
    key(SDLK_d, false);

    // With the mouse taken by a click into the view, a wheel notch turns a shelf being placed.
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    input.HandleEvent(click);
    // Capture is a precondition for the wheel check, so the test stops here if the click did not
    // take the mouse.
    ASSERT_TRUE(input.mouseCaptured());
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // In SDL a negative y is a turn of the wheel towards the user.
    wheel.wheel.y = -1;
    input.HandleEvent(wheel);
    EXPECT_TRUE(engine::VirtualInput::GetButtonDown("RotateRight"));
    input.ReleaseMouse();
    engine::VirtualInput::Reset();
    engine::Application::isHeadless = wasHeadless;
}

// The window's events reach the interface through the input module: mouse points are flipped from
// the window's top left to the screen's bottom left, fingers scaled from 0..1, and a mouse taken for
// looking around presses nothing.
TEST(InputSystemTest, WindowEventsPressTheInterfaceAtTheirScreenPoint) {
    const bool wasHeadless = engine::Application::isHeadless;
    const int savedW = engine::Screen::width, savedH = engine::Screen::height;
    engine::Application::isHeadless = true;
    // A fixed size makes the points below computable by hand. The old size is restored at the end
    // because it is shared by all tests of the process.
    engine::Screen::width = 1920;
    engine::Screen::height = 1080;
    // A 300x120 button 300 pixels above the middle: screen y 780..900, window y 180..300.
    auto mouse = [](Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.which = which;
        } else {
            e.button.button = button, e.button.x = x, e.button.y = y, e.button.which = which;
        }
        return e;
    };
    auto finger = [](Uint32 type, float x, float y, SDL_FingerID id) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.x = x, e.tfinger.y = y, e.tfinger.fingerId = id;
        return e;
    };
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The same height as the mouse's 240, as the fraction of the window that SDL uses for fingers.
    // Flipped, it is 1080 - 240 = 840, the middle of the button.
    const float onY = 240.0f / 1080.0f;
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        int clicks;
    };
    // The unflipped points use window y 840, which becomes screen y 240 and misses the button's
    // 780 to 900. The first case releases at a different point that is still inside, so a small
    // slip of the mouse is a click too. In the last case the first click lands beside the button
    // and captures the mouse, so the second click presses nothing.
    const Case cases[] = {
        {"left click on it", {mouse(SDL_MOUSEBUTTONDOWN, 960, 240), mouse(SDL_MOUSEBUTTONUP, 1000, 260)}, 1},
        {"left click at its unflipped point", {mouse(SDL_MOUSEBUTTONDOWN, 960, 840), mouse(SDL_MOUSEBUTTONUP, 960, 840)}, 0},
        {"right click on it", {mouse(SDL_MOUSEBUTTONDOWN, 960, 240, SDL_BUTTON_RIGHT), mouse(SDL_MOUSEBUTTONUP, 960, 240, SDL_BUTTON_RIGHT)}, 0},
        {"focus lost while pressed", {mouse(SDL_MOUSEBUTTONDOWN, 960, 240), focusLost, mouse(SDL_MOUSEBUTTONUP, 960, 240)}, 0},
        {"a finger tapping it", {finger(SDL_FINGERDOWN, 0.5f, onY, 0x18003), finger(SDL_FINGERUP, 0.5f, onY, 0x18003)}, 1},
        {"a finger at its unflipped point", {finger(SDL_FINGERDOWN, 0.5f, 1.0f - onY, 2), finger(SDL_FINGERUP, 0.5f, 1.0f - onY, 2)}, 0},
        {"the mouse SDL makes of a touch", {mouse(SDL_MOUSEBUTTONDOWN, 960, 240, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), mouse(SDL_MOUSEBUTTONUP, 960, 240, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)}, 0},
        {"a click into the view takes the mouse, then a click on it",
         {mouse(SDL_MOUSEBUTTONDOWN, 200, 900), mouse(SDL_MOUSEBUTTONUP, 200, 900), mouse(SDL_MOUSEBUTTONDOWN, 960, 240), mouse(SDL_MOUSEBUTTONUP, 960, 240)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::VirtualInput::Reset();
        engine::World w;
        w.GetSystem<engine::InputSystem>().SetSettings(engine::InputSettings::Defaults());
        engine::GameObject* canvas = w.CreateObject("Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
        engine::GameObject* go = w.CreateObject("button", canvas->transform());
        auto* rt = go->AddComponent<engine::ui::RectTransform>();
        rt->sizeDelta = {300, 120};
        rt->anchoredPosition = {0, 300};
        go->AddComponent<engine::ui::Image>();
        int clicks = 0;
        go->AddComponent<engine::ui::Button>()->clicked.Add(&clicks, [&clicks] { ++clicks; });
        w.GetSystem<engine::ui::UISystem>();
        // Goes through the entry point that serves both interface and input system, unlike the
        // test above, because who gets each event is what the cases are about.
        for (const SDL_Event& e : c.events) engine::HandleSdlEvent(w, e);
        EXPECT_EQ(clicks, c.clicks);
        // The last case ends with the mouse captured, so it is given back while this row's world
        // still exists.
        w.GetSystem<engine::InputSystem>().ReleaseMouse();
    }
    engine::VirtualInput::Reset();
    engine::Screen::width = savedW;
    engine::Screen::height = savedH;
    engine::Application::isHeadless = wasHeadless;
}
