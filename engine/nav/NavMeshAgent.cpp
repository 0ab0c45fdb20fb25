#include "engine/nav/NavMeshAgent.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <spdlog/spdlog.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshSystem.h"

namespace engine {

namespace {

constexpr float kArriveEpsilon = 0.05f;     // this close to the end of the path counts as there
constexpr float kResumeSlack = 0.3f;        // a halted agent pushed this far past its stopping distance walks back
constexpr float kMinApproachSpeed = 0.5f;   // braking never crawls slower than this before the stop
constexpr float kOutsideMoveEpsilon = 0.01f;
constexpr int kMaxCorners = 64;
constexpr float kSettleRadii = 4.0f;        // this many radii from the end of the path an agent stops keeping apart
// Keeping apart pushes off neighbours at up to this share of the walking speed. At the full speed or
// more, two walking at each other stop where the push matches their pace and stand there for good.
constexpr float kSeparationShare = 0.5f;
// An end this many radii away that the agent has stood still before for this long is taken (someone
// stands on it or against it): it has come as near as it can.
constexpr float kBlockedRadii = 2.0f;
constexpr float kBlockedSpeed = 0.05f;
constexpr float kBlockedGiveUp = 1.0f;
// Farther off, one hemmed in (a wall on one side, someone standing on the other) steers for no gap at
// all: after standing still this long it walks straight on for a moment without steering round anyone,
// and the crowd's push moves those it presses against aside, as a person squeezes past.
constexpr float kStallShove = 1.0f;
constexpr float kShoveTime = 0.5f;

glm::vec3 V(const float* p) { return {p[0], p[1], p[2]}; }

float WrapAngle(float a) {
    while (a > glm::pi<float>()) a -= glm::two_pi<float>();
    while (a < -glm::pi<float>()) a += glm::two_pi<float>();
    return a;
}

}  // namespace

void NavMeshAgent::OnEnable() {
    World* w = world();
    if (!w) return;
    w->GetSystem<NavMeshSystem>().Register(this);
}

void NavMeshAgent::OnDisable() {
    if (system_) system_->Unregister(this);
    state_ = State::Idle;
    pending_ = false;
    requestOnPlace_ = false;
    partial_ = false;
    velocity_ = glm::vec3(0.0f);
    SetRemaining(0.0f);
}

bool NavMeshAgent::isOnNavMesh() const {
    if (!system_ || crowdIndex_ < 0 || !system_->crowd()) return false;
    const dtCrowdAgent* ag = system_->crowd()->getAgent(crowdIndex_);
    return ag && ag->active && ag->state != DT_CROWDAGENT_STATE_INVALID;
}

bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    if (followTransform) {
        spdlog::warn("nav: SetDestination on {}, which follows its transform; the destination is ignored",
                     gameObject() ? gameObject()->name : "?");
        return false;
    }
    if (!system_ || !isActiveAndEnabled()) {
        spdlog::warn("nav: SetDestination on {} while the agent is not active; the destination is ignored",
                     gameObject() ? gameObject()->name : "?");
        return false;
    }
    requested_ = target;
    if (crowdIndex_ < 0) {
        if (!system_->hasNavMesh()) {
            // No mesh yet (the surface bakes on its first frame): ask again once there is one.
            requestOnPlace_ = true;
            pending_ = true;
            destination_ = target;
            return true;
        }
        requestOnPlace_ = false;
        if (!Place(*system_)) return false;
    }
    return Request(*system_);
}

void NavMeshAgent::ResetPath() {
    requestOnPlace_ = false;
    pending_ = false;
    partial_ = false;
    state_ = State::Idle;
    SetRemaining(0.0f);
    if (system_ && crowdIndex_ >= 0) Halt(*system_);
}

bool NavMeshAgent::Warp(const glm::vec3& position) {
    if (!system_ || !system_->hasNavMesh()) return false;
    glm::vec3 nearest;
    const glm::vec3 feet = position - glm::vec3(0.0f, baseOffset, 0.0f);
    if (!system_->FindNearest(feet, PlacementExtents(), &nearest)) return false;
    requestOnPlace_ = false;
    pending_ = false;
    partial_ = false;
    state_ = State::Idle;
    SetRemaining(0.0f);
    velocity_ = glm::vec3(0.0f);
    Unplace(*system_);
    transform()->SetPosition(nearest + glm::vec3(0.0f, baseOffset, 0.0f));
    return Place(*system_);
}

std::vector<glm::vec3> NavMeshAgent::GetPathCorners() const {
    std::vector<glm::vec3> out;
    if (!system_ || crowdIndex_ < 0 || !system_->crowd()) return out;
    const dtCrowdAgent* ag = system_->crowd()->getAgent(crowdIndex_);
    if (state_ == State::Holding) {
        out = {V(ag->npos), pathEnd_};
        return out;
    }
    if (state_ != State::Moving || pending_) return out;
    float pts[kMaxCorners * 3];
    int n = 0;
    const dtPathCorridor& c = ag->corridor;
    system_->query()->findStraightPath(c.getPos(), c.getTarget(), c.getPath(), c.getPathCount(), pts, nullptr,
                                       nullptr, &n, kMaxCorners);
    for (int i = 0; i < n; ++i) out.push_back(V(&pts[i * 3]));
    return out;
}

glm::vec3 NavMeshAgent::PlacementExtents() const {
    float across = std::max(1.0f, radius * 2.0f);
    return {across, std::max(2.0f, height), across};
}

bool NavMeshAgent::Place(NavMeshSystem& sys) {
    if (crowdIndex_ >= 0) return true;
    if (!sys.hasNavMesh() || !sys.crowd()) return false;
    glm::vec3 feet = transform()->position() - glm::vec3(0.0f, baseOffset, 0.0f);
    glm::vec3 nearest;
    if (!sys.FindNearest(feet, PlacementExtents(), &nearest)) return false;
    dtCrowdAgentParams p{};
    p.radius = radius;
    p.height = height;
    p.maxAcceleration = acceleration;
    p.maxSpeed = speed;
    p.collisionQueryRange = radius * 12.0f;
    p.pathOptimizationRange = radius * 30.0f;
    p.separationWeight = kSeparationShare * speed;
    p.userData = this;
    int idx = sys.crowd()->addAgent(&nearest.x, &p);
    if (idx < 0) {
        spdlog::warn("nav: the crowd is full; {} stays off the mesh", gameObject()->name);
        return false;
    }
    crowdIndex_ = idx;
    ApplyParams(sys, remaining_);
    if (updatePosition) WriteTransform(nearest);
    if (requestOnPlace_) {
        if (!Request(sys)) {
            requestOnPlace_ = false;
            pending_ = false;
        }
    }
    return true;
}

void NavMeshAgent::Unplace(NavMeshSystem& sys) {
    if (crowdIndex_ >= 0 && sys.crowd()) sys.crowd()->removeAgent(crowdIndex_);
    crowdIndex_ = -1;
}

bool NavMeshAgent::Request(NavMeshSystem& sys) {
    if (crowdIndex_ < 0 || !sys.crowd()) return false;
    glm::vec3 snapped;
    unsigned int ref = sys.FindNearestWide(requested_, &snapped);
    if (!ref || !sys.crowd()->requestMoveTarget(crowdIndex_, ref, &snapped.x)) return false;
    destination_ = snapped;
    pathEnd_ = snapped;
    blockedFor_ = stalledFor_ = shoveFor_ = 0.0f;
    requestOnPlace_ = false;
    pending_ = true;
    state_ = State::Moving;
    return true;
}

void NavMeshAgent::Halt(NavMeshSystem& sys) {
    velocity_ = glm::vec3(0.0f);
    if (crowdIndex_ < 0 || !sys.crowd()) return;
    sys.crowd()->resetMoveTarget(crowdIndex_);
    // With no target the crowd neither steers nor plans a velocity from a stale speed: stand still.
    dtCrowdAgent* ag = sys.crowd()->getEditableAgent(crowdIndex_);
    ag->desiredSpeed = 0.0f;
    for (int i = 0; i < 3; ++i) ag->vel[i] = ag->nvel[i] = ag->dvel[i] = 0.0f;
}

void NavMeshAgent::ApplyParams(NavMeshSystem& sys, float remainingForBraking) {
    dtCrowdAgentParams p = sys.crowd()->getAgent(crowdIndex_)->params;
    p.radius = radius;
    p.height = height;
    p.maxAcceleration = acceleration;
    float v = stopped_ ? 0.0f : speed;
    if (autoBraking && state_ == State::Moving && !pending_) {
        // Slow down so the stop at the stopping distance needs no more than the acceleration.
        float d = std::max(remainingForBraking - stoppingDistance, 0.0f);
        v = std::min(v, std::max(std::sqrt(2.0f * acceleration * d), kMinApproachSpeed));
    }
    p.maxSpeed = v;
    p.collisionQueryRange = radius * 12.0f;
    p.pathOptimizationRange = radius * 30.0f;
    p.separationWeight = kSeparationShare * speed;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    // Separation pushes off every neighbour within the query range: on the last stretch it would keep
    // agents from ever settling on goals close together (a queue), so it stops there.
    const bool settling = state_ != State::Moving || (!pending_ && remainingForBraking <= radius * kSettleRadii);
    if (!settling) p.updateFlags |= DT_CROWD_SEPARATION;
    // An agent with no target (halted, holding its spot, or standing in for the player) wants no
    // speed, so avoidance could only pick standing still: it is not sampled. Walkers still steer
    // round it, and the crowd's push still moves it out of the way.
    const bool hasTarget = state_ == State::Moving && !followTransform;
    if (hasTarget && shoveFor_ <= 0.0f && obstacleAvoidanceType != ObstacleAvoidanceType::NoObstacleAvoidance) {
        p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        p.obstacleAvoidanceType = static_cast<unsigned char>(std::clamp(static_cast<int>(obstacleAvoidanceType) - 1, 0, 3));
    }
    p.queryFilterType = 0;
    p.userData = this;
    sys.crowd()->updateAgentParameters(crowdIndex_, &p);
}

void NavMeshAgent::BeforeCrowd(NavMeshSystem& sys) {
    if (followTransform) {
        // Re-placed where the object went; the crowd's own push of it is dropped the same way.
        if (crowdIndex_ >= 0 && glm::length(transform()->position() - lastWritten_) > kOutsideMoveEpsilon) Unplace(sys);
        if (crowdIndex_ < 0) {
            const bool write = updatePosition;
            updatePosition = false;
            const bool placed = Place(sys);
            updatePosition = write;
            if (!placed) return;
            lastWritten_ = transform()->position();
        }
        ApplyParams(sys, 0.0f);
        return;
    }
    if (crowdIndex_ < 0 && !Place(sys)) return;
    // Something else moved the transform (a teleport, a tween): take the agent along.
    if (updatePosition && glm::length(transform()->position() - lastWritten_) > kOutsideMoveEpsilon) {
        glm::vec3 feet = transform()->position() - glm::vec3(0.0f, baseOffset, 0.0f);
        glm::vec3 nearest;
        if (sys.FindNearest(feet, PlacementExtents(), &nearest)) {
            bool walking = state_ != State::Idle || pending_;
            Unplace(sys);
            if (walking) requestOnPlace_ = true;  // Place asks for the path again
            transform()->SetPosition(nearest + glm::vec3(0.0f, baseOffset, 0.0f));
            if (!Place(sys)) return;
        }
    }
    ApplyParams(sys, remaining_);
}

void NavMeshAgent::Recheck(NavMeshSystem& sys) {
    if (crowdIndex_ < 0) return;
    if (state_ != State::Moving) return;  // the crowd lifts standing agents out of fresh cuts itself
    dtCrowdAgent* ag = sys.crowd()->getEditableAgent(crowdIndex_);
    dtNavMeshQuery* q = sys.query();
    const dtQueryFilter* f = sys.filter();
    // A route through a rebuilt tile (or to an end that could not be reached) is planned again, the
    // destination snapped afresh: the crowd alone only looks a few polygons ahead and gives up on a
    // target swallowed by a large cut.
    bool affected = ag->partial || !q->isValidPolyRef(ag->targetRef, f) ||
                    !ag->corridor.isValid(ag->corridor.getPathCount(), q, f);
    if (affected) Request(sys);
}

float NavMeshAgent::MeasureRemaining(NavMeshSystem& sys) const {
    const dtCrowdAgent* ag = sys.crowd()->getAgent(crowdIndex_);
    const dtPathCorridor& c = ag->corridor;
    float pts[kMaxCorners * 3];
    int n = 0;
    sys.query()->findStraightPath(c.getPos(), c.getTarget(), c.getPath(), c.getPathCount(), pts, nullptr, nullptr, &n,
                                  kMaxCorners);
    if (n == 0) return glm::length(V(c.getTarget()) - V(ag->npos));
    float d = glm::length(V(pts) - V(ag->npos));
    for (int i = 1; i < n; ++i) d += glm::length(V(&pts[i * 3]) - V(&pts[(i - 1) * 3]));
    if (n == kMaxCorners) d += glm::length(V(c.getTarget()) - V(&pts[(n - 1) * 3]));
    return d;
}

float NavMeshAgent::remainingDistance() const {
    if (remainingIsLine_) {
        remainingIsLine_ = false;
        if (system_ && crowdIndex_ >= 0 && system_->crowd()) remaining_ = MeasureRemaining(*system_);
    }
    return remaining_;
}

namespace {
// The walk is never shorter than the straight line to its end: a line this much longer than d
// leaves the walk longer than d too, whatever the rounding of its sum of segments.
bool LineBeyond(float line, float d) { return line > d * 1.01f + 0.05f; }
}  // namespace

bool NavMeshAgent::RemainingExceeds(float d) const {
    if (remainingIsLine_ && LineBeyond(remaining_, d)) return true;
    return remainingDistance() > d;
}

// Arriving, holding, giving up, keeping apart and braking each look at the length only within a few
// radii or a braking distance of the end.
float NavMeshAgent::DecisiveReach() const {
    if (acceleration <= 0.0f) return std::numeric_limits<float>::infinity();
    const float braking = stoppingDistance + speed * speed / (2.0f * acceleration);
    return std::max({kArriveEpsilon, stoppingDistance, braking, radius * kBlockedRadii, radius * kSettleRadii});
}

void NavMeshAgent::AfterCrowd(NavMeshSystem& sys, float dt) {
    if (crowdIndex_ < 0) {
        velocity_ = glm::vec3(0.0f);
        return;
    }
    dtCrowdAgent* ag = sys.crowd()->getEditableAgent(crowdIndex_);
    velocity_ = V(ag->vel);
    if (state_ == State::Moving) {
        switch (ag->targetState) {
            case DT_CROWDAGENT_TARGET_VALID:
                pending_ = false;
                partial_ = ag->partial;
                pathEnd_ = V(ag->corridor.getTarget());
                if (const float line = glm::length(V(ag->corridor.getTarget()) - V(ag->npos)); LineBeyond(line, DecisiveReach())) {
                    remaining_ = line;
                    remainingIsLine_ = true;
                } else {
                    SetRemaining(MeasureRemaining(sys));
                }
                if (!stopped_) {
                    if (remaining_ <= kArriveEpsilon) {
                        Halt(sys);
                        state_ = State::Idle;
                        SetRemaining(0.0f);
                    } else if (remaining_ <= stoppingDistance) {
                        Halt(sys);
                        state_ = State::Holding;
                    } else {
                        const bool still = glm::length(velocity_) < kBlockedSpeed;
                        const bool nearEnd = remaining_ <= radius * kBlockedRadii;
                        blockedFor_ = still && nearEnd ? blockedFor_ + dt : 0.0f;
                        stalledFor_ = still && !nearEnd ? stalledFor_ + dt : 0.0f;
                        shoveFor_ = std::max(shoveFor_ - dt, 0.0f);
                        if (blockedFor_ >= kBlockedGiveUp) {
                            Halt(sys);
                            state_ = State::Idle;
                            SetRemaining(0.0f);
                        } else if (stalledFor_ >= kStallShove) {
                            stalledFor_ = 0.0f;
                            shoveFor_ = kShoveTime;
                        }
                    }
                }
                break;
            case DT_CROWDAGENT_TARGET_REQUESTING:
            case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
            case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
                pending_ = true;
                break;
            default:  // no route at all
                pending_ = false;
                partial_ = false;
                state_ = State::Idle;
                SetRemaining(0.0f);
                Halt(sys);
                break;
        }
    } else if (state_ == State::Holding) {
        SetRemaining(glm::length(pathEnd_ - V(ag->npos)));
        if (remaining_ > stoppingDistance + kResumeSlack) Request(sys);
    }

    if (updateRotation && !followTransform && dt > 0.0f) {
        glm::vec2 v(velocity_.x, velocity_.z);
        if (glm::length(v) > 0.1f) {
            glm::quat q = transform()->rotation();
            glm::vec3 fwd = q * glm::vec3(0.0f, 0.0f, 1.0f);
            float have = std::atan2(fwd.x, fwd.z);
            float want = std::atan2(v.x, v.y);
            float step = glm::radians(angularSpeed) * dt;
            float turn = std::clamp(WrapAngle(want - have), -step, step);
            transform()->SetRotation(glm::angleAxis(turn, glm::vec3(0.0f, 1.0f, 0.0f)) * q);
        }
    }
    if (updatePosition && !followTransform) WriteTransform(V(ag->npos));
}

void NavMeshAgent::WriteTransform(const glm::vec3& feet) {
    transform()->SetPosition(feet + glm::vec3(0.0f, baseOffset, 0.0f));
    lastWritten_ = transform()->position();
}

PETSHOP_REFLECT(NavMeshAgent) {
    t.Field("speed", &NavMeshAgent::speed);
    t.Field("angularSpeed", &NavMeshAgent::angularSpeed);
    t.Field("acceleration", &NavMeshAgent::acceleration);
    t.Field("stoppingDistance", &NavMeshAgent::stoppingDistance);
    t.Field("radius", &NavMeshAgent::radius);
    t.Field("height", &NavMeshAgent::height);
    t.Field("baseOffset", &NavMeshAgent::baseOffset);
    t.Field("autoBraking", &NavMeshAgent::autoBraking);
    t.Field("obstacleAvoidanceType", &NavMeshAgent::obstacleAvoidanceType);
    t.Field("updatePosition", &NavMeshAgent::updatePosition);
    t.Field("updateRotation", &NavMeshAgent::updateRotation);
    t.Field("followTransform", &NavMeshAgent::followTransform);
    t.Property("isStopped", [](const NavMeshAgent& a) { return a.isStopped(); },
               [](NavMeshAgent& a, bool on) { a.SetIsStopped(on); });
    t.Property("destination", [](const NavMeshAgent& a) { return a.destination(); },
               [](NavMeshAgent& a, glm::vec3 p) { a.SetDestination(p); });
    t.Property("pathPending", [](const NavMeshAgent& a) { return a.pathPending(); });
    t.Property("hasPath", [](const NavMeshAgent& a) { return a.hasPath(); });
    t.Property("remainingDistance", [](const NavMeshAgent& a) { return a.remainingDistance(); });
    t.Property("velocity", [](const NavMeshAgent& a) { return a.velocity(); });
    t.Property("isOnNavMesh", [](const NavMeshAgent& a) { return a.isOnNavMesh(); });
    t.Op("SetDestination", &NavMeshAgent::SetDestination);
    t.Op("ResetPath", &NavMeshAgent::ResetPath);
    t.Op("Warp", &NavMeshAgent::Warp);
}

}  // namespace engine
