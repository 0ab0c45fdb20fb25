/*
 * Times a single physics step of a crowded room, including the character moves that come before
 * it. The scene is built once, then one step function serves both the untimed settling frames and
 * the timed loop. It moves the walkers, lifts a crate now and then, and simulates, so the load
 * stays mixed instead of dying down as the crates come to rest.
 */
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace {

using namespace engine;

// Adds a collider but no Rigidbody, so the floor and walls stay put; the crates get their body
// from the caller.
GameObject* Box(World& w, glm::vec3 pos, glm::vec3 size) {
    GameObject* go = w.CreateObject("box");
    go->transform()->SetLocalPosition(pos);
    go->AddComponent<BoxCollider>()->size = size;
    return go;
}

struct Agent {
    CharacterController* cc;
    glm::vec3 dir;
};

// One physics step of a busy shop: a 20 m room, 60 crates (most resting, a few always falling onto the
// others) and 40 walking capsules that turn when they meet a wall, a crate or each other.
void BM_PhysicsStep(benchmark::State& state) {
    Time::Reset();
    World world;
    World::SetCurrent(&world);
    const float dt = Time::fixedDeltaTime;
    Box(world, {0, -0.5f, 0}, {20, 1, 20});
    Box(world, {10.5f, 1.5f, 0}, {1, 3, 22});
    Box(world, {-10.5f, 1.5f, 0}, {1, 3, 22});
    Box(world, {0, 1.5f, 10.5f}, {22, 3, 1});
    Box(world, {0, 1.5f, -10.5f}, {22, 3, 1});

    std::vector<Rigidbody*> crates;
    for (int i = 0; i < 60; ++i) {
        // Crate 23 is in column 3, row 2, layer 2: x = -2.5, z = -2, y = 2.8.
        float x = -7.0f + static_cast<float>(i % 10) * 1.5f;
        float z = -7.0f + static_cast<float>(i / 10) * 2.5f;
        GameObject* go = Box(world, {x, 0.4f + static_cast<float>(i % 3) * 1.2f, z}, {0.6f, 0.6f, 0.6f});
        auto* rb = go->AddComponent<Rigidbody>();
        rb->mass = 2.0f;
        crates.push_back(rb);
    }
    std::vector<Agent> agents;
    for (int i = 0; i < 40; ++i) {
        GameObject* go = world.CreateObject("agent");
        float a = static_cast<float>(i) * 2.39996f;  // golden angle: spread out, repeatable
        // The radius grows from 2 m to 7.85 m at the last agent, inside the walls at 10 m.
        go->transform()->SetLocalPosition({std::cos(a) * (2.0f + 0.15f * i), 1.0f, std::sin(a) * (2.0f + 0.15f * i)});
        auto* cc = go->AddComponent<CharacterController>();
        cc->radius = 0.3f;
        cc->height = 1.8f;
        agents.push_back({cc, {std::cos(a * 1.7f), 0.0f, std::sin(a * 1.7f)}});
    }

    PhysicsWorld& physics = world.GetSystem<PhysicsWorld>();
    auto step = [&](long frame) {
        // The frame time is set by hand because the step calls Simulate directly and does not go
        // through World::Step.
        Time::deltaTime = dt;
        for (Agent& ag : agents) {
            // Walks at 1.5 m/s and presses down at 2 m/s to keep the capsule on the floor.
            CollisionFlags f = ag.cc->Move(ag.dir * (1.5f * dt) + glm::vec3(0, -2.0f * dt, 0));
            if (HasFlag(f, CollisionFlags::Sides)) ag.dir = glm::vec3(-ag.dir.z, 0.0f, ag.dir.x);  // turn left
        }
        if (frame % 5 == 0) {  // keep some crates in the air
            // Crates take turns by index: frame 35 lifts crate 7, and each comes round again after
            // 300 frames. Its velocity is cleared so that every drop starts from rest.
            Rigidbody* rb = crates[static_cast<std::size_t>(frame / 5) % crates.size()];
            glm::vec3 p = rb->transform()->position();
            rb->transform()->SetPosition({p.x, 4.0f, p.z});
            rb->SetVelocity(glm::vec3(0.0f));
        }
        physics.Simulate(dt);
    };
    long frame = 0;
    for (; frame < 150; ++frame) step(frame);  // let the first crates settle
    // The frame count runs on from the settling loop, so the first timed step lifts crate 30.
    for (auto _ : state) step(frame++);
    state.counters["objects"] = static_cast<double>(physics.objectCount());
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
