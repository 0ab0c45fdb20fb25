// The SDK stand-ins and the game's services on them: the consent record, the analytics file, the
// network tables, the interstitial timer and the reward chain.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/services/Services.h"
#include "engine/storage/PreferenceStore.h"
#include "game/services/AdsManager.h"
#include "game/services/CustomAnalytics.h"
#include "game/services/Dispatcher.h"
#include "game/services/InterstitialCaller.h"

namespace fs = std::filesystem;
using engine::services::Analytics;
using engine::services::ConsentInformation;
using engine::services::ConsentStatus;
using engine::services::DebugGeography;
using engine::storage::PreferenceStore;

namespace {

// Simulated seconds per world step. Run and Play both advance by it, so a moment measured in these
// tests is exact only to about one frame.
constexpr float kFrame = 1.0f / 60;

// A world with the services, a preference store in a scratch folder, and a clock.
struct ServicesRig {
    // Declared before prefs because members are built in this order and destroyed in reverse: the
    // store needs the folder for its path and is gone before the folder is.
    TempDir dir{"petshop-services"};
    PreferenceStore prefs{dir.path() / "prefs.db"};
    engine::World world;
    // Taken from world, so it must stay declared after it.
    engine::services::ServicesSystem& services = engine::services::ServicesSystem::Of(world);
    // Read before the constructor body replaces the path, so the destructor can put the earlier
    // value back.
    fs::path oldData = engine::Application::persistentDataPath;

    // Points process-wide statics at this rig's members. Two rigs must not be alive at once: the
    // second would take over the pointers, and its destructor would null them for the first.
    ServicesRig() {
        PreferenceStore::SetCurrent(&prefs);
        engine::World::SetCurrent(&world);
        engine::Time::Reset();
        engine::Application::persistentDataPath = dir.path();
        engine::Application::internetReachable = true;
        // Cleared so that Initialize does not meet a pointer left over from an earlier rig, whose
        // world is gone.
        Dispatcher::_instance = nullptr;
        Dispatcher::Initialize();
    }
    // Runs before the members are destroyed, so no static still points at world or prefs when they
    // go. The analytics flag is switched off so that it does not carry over into the next test.
    ~ServicesRig() {
        engine::World::SetCurrent(nullptr);
        PreferenceStore::SetCurrent(nullptr);
        engine::Application::persistentDataPath = oldData;
        engine::Application::internetReachable = true;
        CustomAnalytics::IsAnalyticsOkToUse = false;
    }
    // The small tolerance absorbs rounding in the summed t, which could otherwise add a frame: 0.5
    // s gives 30 steps.
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += kFrame) world.Step(kFrame);
    }
    // Asks the analytics object for its current path and reads through a separate stream, so it
    // sees only what has reached the file. A missing file gives no lines.
    std::vector<std::string> FileLines() {
        std::ifstream in(services.analytics().file());
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

}  // namespace

TEST(Consent, TheStoredRecordDecidesWhetherThePlayerIsAsked) {
    struct Case {
        const char* what;
        std::optional<std::string> record;  // none: no record; "int": an integer under the key
        DebugGeography geography;
        ConsentStatus status;
        // true for personalised adverts, false for non-personalised ones, none when no usable
        // answer is stored.
        std::optional<bool> answer;
    };
    const std::string accepted = R"({"version": 1, "ads": "personalised", "answered": "2024-01-01T00:00:00Z"})";
    const std::string declined = R"({"version": 1, "ads": "non_personalised"})";
    // A record that cannot be understood counts as no answer, so the player is asked again.
    // Geography is varied only where there is no record: with Disabled the player is still asked,
    // and only NotEEA makes consent unnecessary.
    const Case cases[] = {
        {"no record", std::nullopt, DebugGeography::EEA, ConsentStatus::Required, std::nullopt},
        {"accepted", accepted, DebugGeography::EEA, ConsentStatus::Obtained, true},
        {"declined", declined, DebugGeography::EEA, ConsentStatus::Obtained, false},
        {"not JSON", std::string("{\"version\": 1, \"ads\""), DebugGeography::EEA, ConsentStatus::Required, std::nullopt},
        {"another version", std::string(R"({"version": 7, "ads": "personalised"})"), DebugGeography::EEA, ConsentStatus::Required, std::nullopt},
        {"an unknown answer", std::string(R"({"version": 1, "ads": "maybe"})"), DebugGeography::EEA, ConsentStatus::Required, std::nullopt},
        {"a number, not a record", std::string("int"), DebugGeography::EEA, ConsentStatus::Required, std::nullopt},
        {"no record, no geography given", std::nullopt, DebugGeography::Disabled, ConsentStatus::Required, std::nullopt},
        {"no record outside the EEA", std::nullopt, DebugGeography::NotEEA, ConsentStatus::NotRequired, std::nullopt},
    };
    for (const Case& c : cases) {
        ServicesRig rig;
        CapturedLog log;
        // "int" is a marker, not stored text: it puts an integer where a string is expected, to
        // test a value of the wrong type.
        if (c.record && *c.record == "int") rig.prefs.SetInt(ConsentInformation::kRecordKey, 1);
        else if (c.record) rig.prefs.SetString(ConsentInformation::kRecordKey, *c.record);
        engine::services::ConsentRequestParameters params;
        params.consentDebugSettings.debugGeography = c.geography;
        bool answered = false;
        // The error is captured by value because the queued action can run after the callback has
        // returned. answered can be captured by reference since it outlives the Run below.
        rig.services.consent().Update(params, [&](std::optional<engine::services::FormError> e) {
            Dispatcher::RunOnMainThread([&answered, e] { answered = !e; });
        });
        // Half a second of frames lets the request finish and the dispatcher run the queued
        // action.
        rig.Run(0.5f);
        EXPECT_TRUE(answered) << c.what;
        EXPECT_EQ(rig.services.consent().status(), c.status) << c.what;
        EXPECT_EQ(ConsentInformation::StoredAnswer(), c.answer) << c.what;
        // A record with no expected answer is an unreadable one, which holds for four of the
        // cases. A record that is simply absent must not log the complaint.
        const bool unreadable = c.record && !c.answer;
        EXPECT_EQ(log.Count({"consent:", "cannot be read", "asking the player again"}) > 0, unreadable) << c.what;
    }
}

TEST(Consent, TheDialogsAnswerIsStoredAndSettlesConsent) {
    for (bool accept : {true, false}) {
        ServicesRig rig;
        auto& consent = rig.services.consent();
        consent.Update({}, {});
        std::shared_ptr<engine::services::ConsentForm> form;
        consent.LoadForm([&](std::shared_ptr<engine::services::ConsentForm> f, std::optional<engine::services::FormError>) {
            // Capturing the shared pointer by value keeps the form alive until the queued action
            // hands it to the test.
            Dispatcher::RunOnMainThread([&form, f] { form = f; });
        });
        rig.Run(0.5f);
        // Stops the test here, since the form is dereferenced next.
        ASSERT_TRUE(form);
        bool shown = false;
        form->Show([&](std::optional<engine::services::FormError> e) { Dispatcher::RunOnMainThread([&shown, e] { shown = !e; }); });
        rig.Run(0.5f);
        // Having the dialog on screen is not an answer: consent stays unsettled until Answer is
        // called, whichever way it goes. Declining settles it just as accepting does.
        EXPECT_TRUE(consent.formShowing());
        EXPECT_FALSE(AdsManager::ConsentSettled());
        consent.Answer(accept);
        rig.Run(0.1f);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(consent.formShowing());
        EXPECT_TRUE(AdsManager::ConsentSettled());
        EXPECT_EQ(ConsentInformation::StoredAnswer(), accept);
        // The next start reads it back.
        consent.Update({}, {});
        // No frame runs after Update, so the status has to be right as soon as the call returns.
        EXPECT_EQ(consent.status(), ConsentStatus::Obtained);
    }
}

TEST(Analytics, EachEventIsOneJsonLineWithItsTimeAndIsKeptInMemory) {
    ServicesRig rig;
    CustomAnalytics::IsAnalyticsOkToUse = true;
    CustomAnalytics::logDesignEvent("tutorial_complete");
    CustomAnalytics::logDesignEvent("Section Level 2 Purchased");
    auto lines = rig.FileLines();
    // Must hold before lines[1] is read.
    ASSERT_EQ(lines.size(), 2u);
    auto second = nlohmann::json::parse(lines[1]);
    // Spaces in the name given by the game become underscores in the event that is written.
    EXPECT_EQ(second["event"], "Section_Level_2_Purchased");
    ASSERT_TRUE(second["time"].is_string());
    EXPECT_EQ(second["time"].get<std::string>().back(), 'Z');
    const auto& events = rig.services.analytics().events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "tutorial_complete");
    // The rig changes persistentDataPath after it has obtained the services, so the file's path
    // has to be worked out later than that for this to hold.
    EXPECT_EQ(rig.services.analytics().file(), rig.dir.path() / Analytics::kFileName);
}

TEST(Analytics, EventsThatCannotBeSentAreDroppedAndLogged) {
    struct Case {
        const char* what;
        // Two separate switches: okToUse is the game's own flag, sharing goes through
        // SetSharingEnabled. An event is kept only with both on and a valid name.
        bool okToUse, sharing;
        std::string name;
        std::string logged, alsoLogged;  // one line holding both (none when empty)
        bool kept;
    };
    // The 41-character name is one over the limit of 40. In the last case "tutorial complete" is
    // accepted because its space has become an underscore by the time it is logged.
    const Case cases[] = {
        {"before analytics may be used", false, true, "tutorial_complete", "analytics:", "dropped", false},
        {"a name the SDK refuses", true, true, "9lives", "Analytics: Error in Analytics:", "start with a letter", false},
        {"a name too long", true, true, std::string(41, 'a'), "Analytics: Error in Analytics:", "longer than 40", false},
        {"statistics switched off", true, false, "tutorial_complete", "", "", false},
        {"a good one", true, true, "tutorial complete", "Analytics: tutorial_complete", "", true},
    };
    for (const Case& c : cases) {
        ServicesRig rig;
        CapturedLog log;
        CustomAnalytics::IsAnalyticsOkToUse = c.okToUse;
        CustomAnalytics::SetSharingEnabled(c.sharing);
        CustomAnalytics::logDesignEvent(c.name);
        EXPECT_EQ(rig.services.analytics().events().size(), c.kept ? 1u : 0u) << c.what;
        EXPECT_EQ(rig.FileLines().size(), c.kept ? 1u : 0u) << c.what;
        // An empty text means the log is not checked for that case, not that it must be silent.
        if (!c.logged.empty()) {
            EXPECT_EQ(log.Count({c.logged, c.alsoLogged}), 1) << c.what;
        }
    }
}

TEST(Analytics, AFullOrUnwritableFileIsLoggedOnceAndEventsStayInMemory) {
    struct Case {
        const char* what;
        std::size_t cap;
        bool unwritable;
        std::size_t linesWritten;
        const char* logged;
    };
    // The cap of 120 bytes has room for two of the five lines. That count depends on how long a
    // line is, so adding a field to the record can change it. The second case has a cap of 1 MiB,
    // far above what five events need, so only the failed open matters.
    const Case cases[] = {
        {"the file reaches its cap", 120, false, 2, "further events are kept in memory only"},
        {"the file cannot be opened", 1u << 20, true, 0, "cannot open"},
    };
    for (const Case& c : cases) {
        ServicesRig rig;
        CapturedLog log;
        auto& analytics = rig.services.analytics();
        analytics.fileCapBytes = c.cap;
        fs::path file = rig.dir.path() / Analytics::kFileName;
        if (c.unwritable) {
            // The parent folder does not exist, so the open fails whatever permissions the test
            // runs with.
            file = rig.dir.path() / "no such folder" / Analytics::kFileName;
            analytics.SetFile(file);
        }
        // Calls the SDK object directly, so the game's IsAnalyticsOkToUse flag, which this test
        // does not set, plays no part.
        for (int i = 0; i < 5; ++i) analytics.LogEvent("shelf_placed");
        EXPECT_EQ(analytics.events().size(), 5u) << c.what;
        std::ifstream in(file);
        std::size_t lines = 0;
        for (std::string l; std::getline(in, l);) ++lines;
        EXPECT_EQ(lines, c.linesWritten) << c.what;
        // Five events meet the same obstacle, yet exactly one line may be logged.
        EXPECT_EQ(log.Count({"analytics:", c.logged}), 1) << c.what;
    }
}

TEST(Reachability, AnInterfaceThatIsUpWithADefaultRouteMeansReachable) {
    // The IPv4 table begins with this title row, so a table holding nothing else has no routes.
    const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The IPv6 table has no title row, and its interface name comes last. An all-zero destination
    // with prefix length 00 is the default route.
    const std::string v6Default = std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n";
    struct Case {
        const char* what;
        std::string route, ipv6;
        std::string operstate, carrier;
        bool reachable;
    };
    // A default route has zero destination and mask, and the lowest flag bit marks it as up: 0003
    // and 0001 have that bit, 0002 does not. An operstate of "unknown" is not taken as down when
    // the carrier reads 1.
    const Case cases[] = {
        {"a default route on an interface that is up", header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "", "up", "1", true},
        {"the interface is down", header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "", "down", "0", false},
        {"the route is not up", header + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", "", "up", "1", false},
        {"only a local network", header + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", "", "up", "1", false},
        {"a tunnel without operstate but with a carrier", header + "eth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "", "unknown", "1", true},
        {"an IPv6 default route only", header, v6Default, "up", "1", true},
        {"no tables at all", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        TempDir dir("petshop-net");
        fs::create_directories(dir.path() / "proc");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // ReadNetworkState opens the file. An empty string creates no file at all, which is how
        // the last case gets its missing tables.
        if (!c.route.empty()) std::ofstream(dir.path() / "proc" / "route") << c.route;
        if (!c.ipv6.empty()) std::ofstream(dir.path() / "proc" / "ipv6_route") << c.ipv6;
        if (!c.operstate.empty()) {
            fs::create_directories(dir.path() / "sys" / "eth0");
            std::ofstream(dir.path() / "sys" / "eth0" / "operstate") << c.operstate << "\n";
            std::ofstream(dir.path() / "sys" / "eth0" / "carrier") << c.carrier << "\n";
        }
        EXPECT_EQ(engine::services::ReadNetworkState(dir.path() / "proc", dir.path() / "sys"), c.reachable) << c.what;
    }
}

TEST(Reachability, AnOverrideBeatsWhatTheOsSays) {
    using engine::services::Reachability;
    // The override is process-wide, so it is saved here and put back at the end.
    auto saved = Reachability::Override();
    Reachability::SetOverride(std::nullopt);
    // With no override, Resolve passes on the value it is given.
    EXPECT_TRUE(Reachability::Resolve(true));
    EXPECT_FALSE(Reachability::Resolve(false));
    Reachability::SetOverride(false);
    EXPECT_FALSE(Reachability::Resolve(true));
    // The override also reaches the flag in Application, which is why the test sets that flag back
    // to true at the end.
    EXPECT_FALSE(engine::Application::internetReachable);
    Reachability::SetOverride(true);
    EXPECT_TRUE(Reachability::Resolve(false));
    Reachability::SetOverride(saved);
    engine::Application::internetReachable = true;
}

namespace {

// The interstitial timer with an ads manager whose adverts are ready: each attempt shows one.
struct TimerRig : ServicesRig {
    AdsManager* ads = nullptr;
    InterstitialCaller* caller = nullptr;
    std::vector<float> shownAt;  // scene time of each interstitial on screen

    TimerRig() {
        // Stored before Update, so consent is already settled and no dialog holds up the adverts.
        prefs.SetString(ConsentInformation::kRecordKey, R"({"version": 1, "ads": "non_personalised"})");
        services.consent().Update({}, {});
        AdsManager::instance = nullptr;
        InterstitialCaller::instance = nullptr;
        AdsManager::canShowAppOpen = true;  // no app-open advert in the way
        engine::GameObject* go = world.CreateObject("Services");
        ads = go->AddComponent<AdsManager>();
        // Short times keep an advert ready well before each 10 s interval ends.
        ads->network.loadSeconds = 0.1f;
        ads->network.interstitialSeconds = 0.5f;
        caller = go->AddComponent<InterstitialCaller>();
        caller->timeToCall = 10.0f;
        // Comes after consent is settled and the load times are set, so the first loads already
        // use them.
        ads->InitializeMobileAds();
    }
    // The base destructor runs after this one, so the world and its components still exist while
    // the statics are cleared.
    ~TimerRig() {
        AdsManager::instance = nullptr;
        InterstitialCaller::instance = nullptr;
        AdsManager::canShowAppOpen = false;
    }
    // Runs the scene, closing each advert as soon as it may be.
    void Play(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += kFrame) {
            auto& sdk = services.ads();
            // elapsed is zero only until the advert's first step, so each advert is noted once, at
            // the start of the frame after it appeared.
            if (sdk.showing() && sdk.showing()->elapsed == 0.0f) shownAt.push_back(engine::Time::time);
            if (sdk.canClose()) sdk.Close();
            world.Step(kFrame);
        }
    }
};

}  // namespace

TEST(InterstitialCaller, EveryTimeToCallAfterTheStartWaitAndStartedOverAtADayStart) {
    TimerRig rig;
    rig.Play(19.0f);
    EXPECT_TRUE(rig.shownAt.empty());  // the 10 s start wait, then a full interval
    rig.Play(13.0f);                    // t = 32: one at 20 (+1.5 s cover), then one at 30
    ASSERT_EQ(rig.shownAt.size(), 2u);
    // The interval runs from the moment the timer fires, not from when the advert appears: firing
    // at 20 and 30 gives 21.5 and 31.5. Counting from 21.5 would put the second at 33.
    EXPECT_NEAR(rig.shownAt[0], 21.5f, 0.1f);
    EXPECT_NEAR(rig.shownAt[1], 31.5f, 0.1f);
    // A new day at t = 35: the timer starts over and the day's interstitial comes at once.
    rig.Play(3.0f);
    // The event restarts the countdown, and the day's advert is requested by the direct call after
    // it. Without the restart the next timed advert would appear at 41.5 instead of 46.5.
    InterstitialCaller::a_OnResetTimer.Raise();
    rig.ads->ShowInterstitial();
    rig.Play(12.0f);  // t = 47: the day's at 35 (+1.5), the next timed one at 45, not 40
    ASSERT_EQ(rig.shownAt.size(), 4u);
    EXPECT_NEAR(rig.shownAt[2], 36.5f, 0.1f);
    EXPECT_NEAR(rig.shownAt[3], 46.5f, 0.1f);
}

TEST(InterstitialCaller, APausedGameHoldsTheCountdown) {
    TimerRig rig;
    // Past the start wait and halfway through the first interval, so the countdown is running when
    // the pause begins.
    rig.Play(15.0f);
    const float left = rig.caller->currentTime;
    engine::Time::timeScale = 0.0f;
    // Thirty seconds of frames would cover three intervals if the timer ignored timeScale.
    rig.Play(30.0f);
    engine::Time::timeScale = 1.0f;
    EXPECT_FLOAT_EQ(rig.caller->currentTime, left);
    EXPECT_TRUE(rig.shownAt.empty());
}

TEST(AdsManager, TestAdsUseTheSampleIdentifiers) {
    ServicesRig rig;
    AdsManager::instance = nullptr;
    engine::GameObject* go = rig.world.CreateObject("Ads");
    auto* ads = go->AddComponent<AdsManager>();
    // Set before the first step, so Start has something of the game's own to replace.
    ads->RewardedVideoAdID = "mine";
    ads->BannerAdID = "mine";
    rig.Run(0.1f);  // Start
    EXPECT_EQ(ads->RewardedVideoAdID, AdsManager::kTestRewardedID);
    EXPECT_EQ(ads->BannerAdID, AdsManager::kTestBannerID);
    EXPECT_EQ(ads->InterstitialAdID, AdsManager::kTestInterstitialID);
    EXPECT_EQ(ads->AppOpenAdID, AdsManager::kTestAppOpenID);
    // The component dies with the rig's world, and ServicesRig does not clear this pointer itself.
    AdsManager::instance = nullptr;
}

TEST(AdsManager, WithoutAdsNoVideoIsReadyAndNothingIsAskedFor) {
    for (bool withoutAds : {false, true}) {
        ServicesRig rig;
        rig.prefs.SetString(ConsentInformation::kRecordKey, R"({"version": 1, "ads": "personalised"})");
        rig.services.consent().Update({}, {});
        AdsManager::instance = nullptr;
        AdsManager::canShowAppOpen = true;
        auto* ads = rig.world.CreateObject("Ads")->AddComponent<AdsManager>();
        ads->network.fillRate = 0.0f;  // no video to be had: every test asks again
        ads->InitializeMobileAds();
        EXPECT_TRUE(rig.services.ads().personalised());
        // Long enough for the first load to fail. The check below makes sure none is still in
        // progress, which would blur the request count.
        rig.Run(1.5f);
        ASSERT_FALSE(ads->loadingRewarded());
        // Set only after the same start-up in both runs, so it is the one difference between them.
        ads->withoutAds = withoutAds;
        // Start-up has already made requests, so the test compares against this count rather than
        // zero.
        const int before = rig.services.ads().requests();
        // The query has a side effect: finding no video, it asks for another, adding one request.
        // With withoutAds it gives the same answer but asks for nothing.
        EXPECT_FALSE(ads->isRewardedVideoAvailable());
        EXPECT_EQ(rig.services.ads().requests(), before + (withoutAds ? 0 : 1)) << "withoutAds " << withoutAds;
        AdsManager::instance = nullptr;
        AdsManager::canShowAppOpen = false;
    }
}
