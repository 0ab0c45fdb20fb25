/*
 * Waits two seconds after Start, asks the analytics SDK whether it can be used, and on a yes sets
 * the shared flag in CustomAnalytics. The check is made once per Start; another status leaves the
 * flag as it was and is logged as an error.
 */
#include "game/services/AnalyticsSafeInit.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/services/Services.h"
#include "game/model/MyHelper.h"
#include "game/services/CustomAnalytics.h"
#include "game/services/Dispatcher.h"

using engine::services::DependencyStatus;

void AnalyticsSafeInit::Start() { engine::StartCoroutine(this, InitAfterDelay()); }

engine::Routine AnalyticsSafeInit::InitAfterDelay() {
    co_await *MyHelper::GetWait(2.0f);
    // The check answers on the SDK's thread; its continuation runs on the frame loop.
    engine::services::ServicesSystem::Of(*world()).analytics().CheckDependencies([](DependencyStatus status) {
        // Neither lambda captures the component, so the answer can still be handled after it is
        // destroyed. The status travels along as an argument.
        Dispatcher::RunOnMainThread(std::function<void(DependencyStatus)>([](DependencyStatus s) {
                                        if (s == DependencyStatus::Available) {
                                            CustomAnalytics::IsAnalyticsOkToUse = true;
                                            spdlog::info("analytics: initialised; design events are recorded from now on");
                                        } else {
                                            // A status without a registered name prints as "?",
                                            // since a null name must not reach the formatter.
                                            spdlog::error("analytics: not available ({}); design events are dropped",
                                                          engine::reflect::EnumName(s) ? engine::reflect::EnumName(s) : "?");
                                        }
                                    }),
                                    status);
    });
}

PETSHOP_REFLECT(AnalyticsSafeInit) {}
