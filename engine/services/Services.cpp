#include "engine/services/Services.h"

#include "engine/core/Time.h"

namespace engine::services {

ServicesSystem::ServicesSystem(World&) : ads_(worker_, nextFrame_), consent_(worker_), analytics_(worker_), network_(worker_) {}

// Jobs point into the stand-ins: the thread ends before any of them goes.
ServicesSystem::~ServicesSystem() { worker_.Stop(); }

void ServicesSystem::Run(Phase p) {
    if (p == Phase::AfterUpdate) {
        nextFrame_.RunAll();
        ads_.Tick(Time::unscaledDeltaTime);
    } else if (p == Phase::EndOfFrame) {
        worker_.Advance(Time::realtimeSinceStartup);
    }
}

}  // namespace engine::services
