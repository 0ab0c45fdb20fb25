// Threads meeting the frame loop: the dispatcher's backlogs, the service worker and the ads
// stand-in's answers. Run under ThreadSanitizer too (the tsan preset).
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/services/Backlog.h"
#include "engine/services/MobileAds.h"
#include "engine/services/ServiceWorker.h"
#include "game/services/Dispatcher.h"

using engine::services::ActionQueue;
using engine::services::AdError;
using engine::services::AdFormat;
using engine::services::FullScreenAd;
using engine::services::MobileAds;
using engine::services::ServiceWorker;

namespace {

// Checks that work handed between threads runs on the right thread, once and in order. Posters
// fill the Dispatcher's backlogs while the test thread drains them, and a ServiceWorker runs jobs
// as a simulated clock is advanced. The advert tests join both ideas in AdsRig: an answer is given
// on the worker, posted to a queue, and picked up by the test's own frame. Plain vectors and
// results need no lock because one thread at a time touches them, with a join, an Advance or the
// queue in between.
struct Ran {
    // The number of the poster, not of the thread that ran the action; that one is in the last
    // field.
    int thread;
    int seq;
    std::thread::id on;
};

// Every action posted from any thread runs exactly once, on the thread that drains, in posting
// order per poster.
void ExpectEachOnceInOrder(const std::vector<Ran>& ran, int threads, int perThread, std::thread::id frame) {
    // The right count together with gapless numbering below rules out both lost and repeated
    // actions. For the test with 8 posters of 400 that is 3200.
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(static_cast<std::size_t>(threads), 0);
    for (const Ran& r : ran) {
        EXPECT_EQ(r.on, frame);
        // After 0 and 1 from one poster, its next entry must be 2; entries of other posters may
        // lie between them. One slip would upset everything after it, so the check stops there.
        ASSERT_EQ(r.seq, next[static_cast<std::size_t>(r.thread)]) << "thread " << r.thread;
        ++next[static_cast<std::size_t>(r.thread)];
    }
}

}  // namespace

TEST(DispatcherThreads, ManyPostersEachActionOnceOnTheFrameThreadInOrder) {
    constexpr int kThreads = 8, kEach = 400;
    // Runs once for plain actions and once for actions posted with an int, which take separate
    // overloads.
    for (bool withArgument : {false, true}) {
        std::vector<Ran> ran;  // touched only by the draining thread
        const auto frame = std::this_thread::get_id();
        // The posters report ready and then spin until go is set, so that they start together and
        // really compete. Started one by one, the first could finish before the last began.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&, t] {
                ++ready;
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < kEach; ++i) {
                    if (withArgument)
                        Dispatcher::RunOnMainThread(
                            std::function<void(int)>([&ran, t](int seq) { ran.push_back({t, seq, std::this_thread::get_id()}); }), i);
                    else
                        Dispatcher::RunOnMainThread([&ran, t, i] { ran.push_back({t, i, std::this_thread::get_id()}); });
                }
            });
        while (ready.load() < kThreads) std::this_thread::yield();
        go = true;
        // The frame loop drains while the posters are still at it: nothing is lost or run twice.
        for (int i = 0; i < 200; ++i) {
            Dispatcher::RunPosted();
            std::this_thread::yield();
        }
        for (auto& p : posters) p.join();
        // Picks up what was posted after the loop's last drain. With the posters joined nothing
        // more can arrive, so the list is complete when checked.
        Dispatcher::RunPosted();
        ExpectEachOnceInOrder(ran, kThreads, kEach, frame);
    }
}

TEST(DispatcherThreads, OnePosterKeepsItsOrderAcrossBatchesAndPlainActionsComeFirst) {
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) Dispatcher::RunOnMainThread([&order, i] { order.push_back(i); });
        // Posted before the last plain action yet expected after it, because a drain runs the
        // plain backlog first. Within each backlog the posting order holds.
        Dispatcher::RunOnMainThread(std::function<void(int)>([&order](int v) { order.push_back(v); }), 100);
        Dispatcher::RunOnMainThread([&order] { order.push_back(3); });
    });
    // Joining first puts all five actions into a single drain; otherwise 100 could run in an
    // earlier one than 3.
    poster.join();
    Dispatcher::RunPosted();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 100}));
}

TEST(DispatcherThreads, AnActionPostedWhileABatchRunsWaitsForTheNextFrame) {
    engine::World world;
    engine::World::SetCurrent(&world);
    // Cleared so that Initialize sets up a dispatcher for this world instead of keeping one left
    // by another test.
    Dispatcher::_instance = nullptr;
    Dispatcher::Initialize();
    ASSERT_TRUE(Dispatcher::_instance);
    std::vector<long> frames;
    // Joined at once, so the outer action is already waiting when the first Step begins.
    std::thread([&] {
        Dispatcher::RunOnMainThread([&] {
            frames.push_back(engine::Time::frameCount);
            // Posted from inside the running batch. If the drain kept going until the queue was
            // empty, both entries would carry the same frame number.
            Dispatcher::RunOnMainThread([&] { frames.push_back(engine::Time::frameCount); });
        });
    }).join();
    world.Step(1.0f / 60);
    ASSERT_EQ(frames.size(), 1u);
    world.Step(1.0f / 60);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frames[0] + 1);
    // The world is a local variable, so the global pointer to it is cleared before it goes.
    engine::World::SetCurrent(nullptr);
}

TEST(ServiceWorkerThreads, JobsRunOnTheWorkerOnlyOnceTheClockReachesThem) {
    ServiceWorker worker;
    std::vector<int> order;  // written by the worker, read here after Advance returns
    std::thread::id ranOn;
    // Scheduled first but due last: the due time decides the order, and the order of scheduling
    // only settles ties.
    worker.Schedule(2.0, [&] { order.push_back(2); });
    worker.Schedule(1.0, [&] {
        order.push_back(1);
        ranOn = std::this_thread::get_id();
    });
    worker.Schedule(1.0, [&] { order.push_back(11); });  // same time: scheduling order
    worker.Advance(0.99);
    EXPECT_TRUE(order.empty());
    // A job due at exactly the new time is included: nothing ran at 0.99, and both jobs for 1.0
    // run here.
    worker.Advance(1.0);
    EXPECT_EQ(order, (std::vector<int>{1, 11}));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    worker.Advance(5.0);
    EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
    EXPECT_EQ(worker.pending(), 0u);
}

TEST(ServiceWorkerThreads, AJobsOwnFollowUpDueNowRunsInTheSameAdvanceAndLaterOnesWait) {
    ServiceWorker worker;
    std::vector<int> order;
    worker.Schedule(0.0, [&] {
        order.push_back(1);
        // Due at the current time, so the Advance that is already running has to take it too. The
        // next one falls due between 1.0 and 1.5, wherever the clock stands inside the job: too
        // late for Advance(0.5), in time for Advance(1.5).
        worker.Schedule(worker.now(), [&] { order.push_back(2); });
        worker.Schedule(worker.now() + 1.0, [&] { order.push_back(3); });
    });
    worker.Advance(0.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    worker.Advance(1.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ServiceWorkerThreads, StoppingWithJobsLeftDropsThemAndDoesNotHang) {
    // A witness for the dropped job: its capture holds a second reference, so a count of 1 after
    // the worker is destroyed shows that the job was released with it.
    auto released = std::make_shared<int>(0);
    {
        ServiceWorker worker;
        worker.Schedule(0.0, [] {});
        // Completes one job first, so the worker has already been active when it is stopped with
        // another one left.
        worker.Advance(0.0);
        worker.Schedule(100.0, [released] {});
    }
    EXPECT_EQ(released.use_count(), 1);
}

namespace {

// The ads stand-in without a scene: a worker, the run-on-next-frame queue and a clock.
struct AdsRig {
    ServiceWorker worker;
    ActionQueue nextFrame;
    // Declared after the worker and the queue because it is built from them; members are destroyed
    // in reverse, so the adverts go first.
    MobileAds ads{worker, nextFrame};
    double now = 0.0;
    AdsRig() {
        engine::Application::internetReachable = true;
        ads.Initialize({});
    }
    // Reachability is a global that one test switches off, so it is put back for whatever runs
    // next.
    ~AdsRig() { engine::Application::internetReachable = true; }
    // One frame: the advert plays, then the worker catches up with the clock.
    void Frame(float dt = 0.1f) {
        // Drained before the worker advances, so an answer posted by the worker in one frame
        // reaches the test in the next.
        nextFrame.RunAll();
        ads.Tick(dt);
        now += dt;
        worker.Advance(now);
    }
    void For(float seconds) {
        // The small margin keeps rounding in the summed tenths from adding a frame: For(0.3f) is
        // three frames, not four.
        for (float t = 0; t < seconds - 1e-4f; t += 0.1f) Frame();
    }
};

struct LoadResult {
    std::shared_ptr<FullScreenAd> ad;
    std::optional<AdError> error;
    // Tells "no answer yet" from an answer, since both pointers are empty before the callback has
    // run.
    bool answered = false;
    bool onWorker = false;
};

}  // namespace

TEST(AdsThreads, ALoadAnswersOnTheWorkerAfterItsLatency) {
    AdsRig rig;
    rig.ads.settings.loadSeconds = 1.0f;
    LoadResult r;
    ActionQueue* q = &rig.nextFrame;
    rig.ads.Load(AdFormat::Rewarded, "unit", [&, q](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> e) {
        // Asked here, on the thread that makes the call; inside the posted action it would
        // describe the frame thread.
        const bool onWorker = rig.worker.OnWorkerThread();
        // Only the queue is touched here; the result lands on the frame thread.
        q->Post([&r, ad, e, onWorker] { r = {ad, e, true, onWorker}; });
    });
    rig.For(0.9f);
    EXPECT_FALSE(r.answered);
    // The clock reaches the latency of 1.0 in the tenth frame and the queue delivers in the
    // eleventh; these three frames run to the twelfth.
    rig.For(0.3f);
    ASSERT_TRUE(r.answered);
    EXPECT_TRUE(r.onWorker);
    EXPECT_FALSE(r.error);
    ASSERT_TRUE(r.ad);
    EXPECT_TRUE(r.ad->CanShowAd());
}

TEST(AdsThreads, FaultsFromTheSettingsAndTheNetwork) {
    struct Case {
        const char* what;
        float failureRate, fillRate;
        bool online;
        std::string unit;
        std::optional<int> code;  // none: an advert
    };
    // The rates are 0 or 1, so each case has one possible outcome.
    const Case cases[] = {
        {"a good request", 0, 1, true, "unit", std::nullopt},
        {"no network", 0, 1, false, "unit", AdError::Network},
        {"every request fails", 1, 1, true, "unit", AdError::Internal},
        {"no fill", 0, 0, true, "unit", AdError::NoFill},
        {"no ad unit", 0, 1, true, "", AdError::InvalidRequest},
    };
    for (const Case& c : cases) {
        AdsRig rig;
        rig.ads.settings.failureRate = c.failureRate;
        rig.ads.settings.fillRate = c.fillRate;
        // Set after the rig is built, because its constructor switches the network on.
        engine::Application::internetReachable = c.online;
        LoadResult r;
        rig.ads.Load(AdFormat::Interstitial, c.unit, [&](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> e) {
            rig.nextFrame.Post([&r, ad, e] { r = {ad, e, true, false}; });
        });
        rig.For(1.2f);
        ASSERT_TRUE(r.answered) << c.what;
        // An answer carries either an error or an advert, and the other one must be empty.
        if (c.code) {
            ASSERT_TRUE(r.error) << c.what;
            EXPECT_EQ(r.error->code, *c.code) << c.what;
            EXPECT_FALSE(r.ad) << c.what;
        } else {
            EXPECT_FALSE(r.error) << c.what;
            EXPECT_TRUE(r.ad) << c.what;
        }
    }
}

TEST(AdsThreads, ARewardedVideoRewardsOnlyWhenPlayedToItsEnd) {
    struct Case {
        const char* what;
        float closeAfter;  // seconds of play before the player closes it
        int rewards;
    };
    // The video lasts 10 s: closing after 0.1 or 9.0 s earns nothing, and 10.3 s is past the end
    // and earns one reward.
    const Case cases[] = {{"closed at once", 0.1f, 0}, {"closed a second before the end", 9.0f, 0}, {"watched to the end", 10.3f, 1}};
    for (const Case& c : cases) {
        AdsRig rig;
        rig.ads.settings.loadSeconds = 0.0f;
        rig.ads.settings.rewardedSeconds = 10.0f;
        std::shared_ptr<FullScreenAd> ad;
        rig.ads.Load(AdFormat::Rewarded, "unit", [&](std::shared_ptr<FullScreenAd> a, std::optional<AdError>) {
            rig.nextFrame.Post([&ad, a] { ad = a; });
        });
        rig.For(0.3f);
        ASSERT_TRUE(ad);
        // Atomic, so the counts hold whichever thread the advert's callbacks run on.
        std::atomic<int> rewards{0};
        std::atomic<int> closed{0};
        ad->OnAdFullScreenContentClosed = [&] { ++closed; };
        rig.ads.Show(ad, [&] { ++rewards; });
        EXPECT_FALSE(ad->CanShowAd());
        rig.For(c.closeAfter);
        // A rewarded video can be closed at any of these moments, even after 0.1 s; closing early
        // costs the reward, not the close event.
        EXPECT_TRUE(rig.ads.Close()) << c.what;
        rig.For(0.3f);
        EXPECT_EQ(rewards.load(), c.rewards) << c.what;
        EXPECT_EQ(closed.load(), 1) << c.what;
        EXPECT_FALSE(rig.ads.showing()) << c.what;
    }
}

TEST(AdsThreads, AnInterstitialKeepsItsCloseControlBackUntilTheCountdownEnds) {
    AdsRig rig;
    rig.ads.settings.loadSeconds = 0.0f;
    rig.ads.settings.interstitialSeconds = 2.0f;
    std::shared_ptr<FullScreenAd> ad;
    rig.ads.Load(AdFormat::Interstitial, "unit", [&](std::shared_ptr<FullScreenAd> a, std::optional<AdError>) {
        rig.nextFrame.Post([&ad, a] { ad = a; });
    });
    rig.For(0.2f);
    ASSERT_TRUE(ad);
    std::atomic<int> closed{0}, failed{0};
    ad->OnAdFullScreenContentClosed = [&] { ++closed; };
    ad->OnAdFullScreenContentFailed = [&](const AdError&) { ++failed; };
    rig.ads.Show(ad);
    // Halfway through the 2 s countdown Close has to refuse. Another 1.1 s brings the total to 2.1
    // s, just past it.
    rig.For(1.0f);
    EXPECT_FALSE(rig.ads.canClose());
    EXPECT_FALSE(rig.ads.Close());
    rig.For(1.1f);
    EXPECT_TRUE(rig.ads.Close());
    // The second Show must end in the failure callback and leave the closed count at 1.
    rig.ads.Show(ad);  // an advert shows once
    rig.For(0.2f);
    EXPECT_EQ(closed.load(), 1);
    EXPECT_EQ(failed.load(), 1);
}
