#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/reflect/Reflect.h"

namespace engine {

class NavMeshSystem;

enum class ObstacleAvoidanceType {
    NoObstacleAvoidance = 0,
    LowQualityObstacleAvoidance = 1,
    MedQualityObstacleAvoidance = 2,
    GoodQualityObstacleAvoidance = 3,
    HighQualityObstacleAvoidance = 4,
};

// A character that walks the navigation mesh as one member of the crowd: it plans a path to its
// destination, steers round other agents and moves its object's transform (feet on the mesh).
//
// Conventions callers rely on (the customer's arrival test among them):
//  - pathPending is true from SetDestination until the path has been planned (at least until
//    the next frame's crowd step);
//  - remainingDistance is measured along the path corners to its end; 0 before any path and once
//    the end is reached;
//  - the agent halts when the remaining distance is within stoppingDistance: its velocity is then
//    exactly zero and hasPath stays true; reaching the very end clears hasPath.
class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;
    float angularSpeed = 120.0f;  // degrees per second
    float acceleration = 8.0f;
    float stoppingDistance = 0.0f;
    float radius = 0.3f;
    float height = 1.8f;
    float baseOffset = 0.0f;  // the transform sits this far above the mesh
    bool autoBraking = true;  // slow down so as to halt at the stopping distance
    ObstacleAvoidanceType obstacleAvoidanceType = ObstacleAvoidanceType::HighQualityObstacleAvoidance;
    bool updatePosition = true;
    bool updateRotation = true;
    // Something else moves the object (the player's own controller): the agent only stands in the
    // crowd where the object is, each frame, so that the others steer round it. It never moves the
    // object and takes no destination.
    bool followTransform = false;

    // Plans a path to the point of the mesh nearest `target`. False when the agent is not on a mesh
    // or nothing walkable is near the target. Before any mesh exists the request waits for it.
    bool SetDestination(const glm::vec3& target);
    void ResetPath();
    // Moves the agent to the mesh point nearest `position` at once, dropping its path; false (and no
    // move) when no mesh is near.
    bool Warp(const glm::vec3& position);

    bool isStopped() const { return stopped_; }
    void SetIsStopped(bool stopped) { stopped_ = stopped; }
    bool pathPending() const { return pending_; }
    bool hasPath() const { return !pending_ && state_ != State::Idle; }
    float remainingDistance() const;
    // remainingDistance() > d, without measuring the walk while the straight line to its end is
    // already longer.
    bool RemainingExceeds(float d) const;
    glm::vec3 velocity() const { return velocity_; }
    glm::vec3 destination() const { return destination_; }
    bool isOnNavMesh() const;
    // The end of the current path (the destination, or the nearest reachable point to it).
    glm::vec3 pathEndPosition() const { return pathEnd_; }
    bool isPathPartial() const { return partial_; }
    // The corners still ahead, from the agent's position to the end of its path.
    std::vector<glm::vec3> GetPathCorners() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavMeshSystem;
    enum class State { Idle, Moving, Holding };

    // Called by the system around the crowd step.
    bool Place(NavMeshSystem& sys);
    void Unplace(NavMeshSystem& sys);
    void BeforeCrowd(NavMeshSystem& sys);
    void AfterCrowd(NavMeshSystem& sys, float dt);
    void Recheck(NavMeshSystem& sys);
    bool Request(NavMeshSystem& sys);
    void Halt(NavMeshSystem& sys);
    float MeasureRemaining(NavMeshSystem& sys) const;
    // No decision on the walk's length looks farther than this from the end.
    float DecisiveReach() const;
    void SetRemaining(float d) {
        remaining_ = d;
        remainingIsLine_ = false;
    }
    void WriteTransform(const glm::vec3& feet);
    glm::vec3 PlacementExtents() const;
    void ApplyParams(NavMeshSystem& sys, float remainingForBraking);

    NavMeshSystem* system_ = nullptr;
    int crowdIndex_ = -1;
    State state_ = State::Idle;
    bool pending_ = false;       // a path has been asked for and not yet planned
    bool requestOnPlace_ = false;  // ask for the path once placed (no mesh yet, a new mesh, a teleport)
    bool stopped_ = false;
    bool partial_ = false;
    glm::vec3 requested_{0.0f};    // the point asked for, before snapping to the mesh
    glm::vec3 destination_{0.0f};  // that point snapped onto the mesh
    glm::vec3 pathEnd_{0.0f};
    glm::vec3 velocity_{0.0f};
    mutable float remaining_ = 0.0f;
    // remaining_ holds only the straight line to the end: the walk is longer than any decision
    // looks, and measuring it string-pulls the whole corridor. A reader has it measured then, from
    // the corridor as the last crowd step left it.
    mutable bool remainingIsLine_ = false;
    float blockedFor_ = 0.0f;      // how long it has stood still close to an end it cannot reach
    float stalledFor_ = 0.0f;      // how long it has stood still farther off
    float shoveFor_ = 0.0f;        // time left walking straight on, pressing through whoever stands in the way
    glm::vec3 lastWritten_{0.0f};  // where the agent last put its transform (to notice outside moves)
};

}  // namespace engine

PETSHOP_ENUM(engine::ObstacleAvoidanceType, {0, "NoObstacleAvoidance"}, {1, "LowQualityObstacleAvoidance"},
             {2, "MedQualityObstacleAvoidance"}, {3, "GoodQualityObstacleAvoidance"},
             {4, "HighQualityObstacleAvoidance"});
