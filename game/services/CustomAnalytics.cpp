/*
 * Gates design events on their way to the engine's analytics service: an event goes out only when
 * IsAnalyticsOkToUse is set, sharing is on and a world exists. The first flag lives in this class,
 * while the sharing switch is passed straight through to the engine's Analytics, so there is no
 * second copy to keep in step.
 */
#include "game/services/CustomAnalytics.h"

#include <algorithm>
#include <exception>

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/services/Services.h"

void CustomAnalytics::logDesignEvent(std::string eventName) {
    if (!IsAnalyticsOkToUse) {
        spdlog::error("analytics: event \"{}\" sent before analytics may be used; it is dropped", eventName);
        return;
    }
    if (!SharingEnabled()) return;
    // The parameter is a copy, so the caller's string keeps its spaces.
    std::replace(eventName.begin(), eventName.end(), ' ', '_');
    engine::World* world = engine::World::Current();
    if (!world) return;
    // A std::exception from the service ends here as a log line, so a failed event does not unwind
    // into the caller.
    try {
        engine::services::ServicesSystem::Of(*world).analytics().LogEvent(eventName);
        spdlog::info("Analytics: {}", eventName);
    } catch (const std::exception& e) {
        spdlog::info("Analytics: Error in Analytics: {}; the event is dropped", e.what());
    }
}

bool CustomAnalytics::SharingEnabled() { return engine::services::Analytics::Enabled(); }
void CustomAnalytics::SetSharingEnabled(bool on) { engine::services::Analytics::SetEnabled(on); }

PETSHOP_REFLECT(CustomAnalytics) {
    t.Static("IsAnalyticsOkToUse", &CustomAnalytics::IsAnalyticsOkToUse);
    t.StaticOp("logDesignEvent", &CustomAnalytics::logDesignEvent);
    t.StaticOp("SetSharingEnabled", &CustomAnalytics::SetSharingEnabled);
    t.StaticProperty("sharingEnabled", [] { return CustomAnalytics::SharingEnabled(); });
    t.StaticProperty("events", [] {
        std::vector<std::string> names;
        // With no current world the list comes back empty.
        if (engine::World* w = engine::World::Current())
            for (auto& e : engine::services::ServicesSystem::Of(*w).analytics().events()) names.push_back(e.name);
        return names;
    });
}
