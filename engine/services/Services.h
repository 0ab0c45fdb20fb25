#pragma once
#include "engine/core/World.h"
#include "engine/services/Analytics.h"
#include "engine/services/Backlog.h"
#include "engine/services/Consent.h"
#include "engine/services/MobileAds.h"
#include "engine/services/Reachability.h"
#include "engine/services/ServiceWorker.h"

namespace engine::services {

// The SDK stand-ins of one world and the thread they answer on. The ads SDK's run-on-next-frame
// actions and the advert on screen run after the frame's updates; at the end of the frame the
// worker is brought up to the frame clock, so what it posts is waiting when the next frame starts.
class ServicesSystem : public WorldSystem {
public:
    explicit ServicesSystem(World& world);
    ~ServicesSystem() override;

    static ServicesSystem& Of(World& world) { return world.GetSystem<ServicesSystem>(); }

    void Run(Phase p) override;

    ServiceWorker& worker() { return worker_; }
    ActionQueue& nextFrame() { return nextFrame_; }
    MobileAds& ads() { return ads_; }
    ConsentInformation& consent() { return consent_; }
    Analytics& analytics() { return analytics_; }
    Reachability& network() { return network_; }

private:
    ActionQueue nextFrame_;
    ServiceWorker worker_;
    MobileAds ads_;
    ConsentInformation consent_;
    Analytics analytics_;
    Reachability network_;
};

}  // namespace engine::services
