/*
 * Checks the audio manager's events, the music switch and the volume settings against a small rig
 * built in code, and the synthesised sounds on their own. Each AudioTest case starts with an empty
 * preference folder. Choices that must be picked up at start are written before MakeRig, while
 * later changes go through the settings code. The restart case opens the preferences again and
 * clears the static AudioManager::instance before it builds a second world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "game/audio/AudioManager.h"
#include "game/model/PrefKeys.h"
#include "game/audio/Settings.h"
#include "game/settings/GameSettings.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/storage/PreferenceStore.h"

namespace fs = std::filesystem;
using engine::AudioClip;
using engine::AudioSource;

namespace {

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL's dummy driver needs no sound hardware, so the tests can run on a machine without
        // any. It has to be chosen before a world opens its audio.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::Time::Reset();
        // The process id keeps test runs at the same time apart. A folder left behind under the
        // same id is removed before the store is opened in it.
        dir = fs::temp_directory_path() / ("petshop-audio-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        OpenPrefs();
    }
    void TearDown() override {
        // The current pointer is cleared before the store it points to is destroyed, and the
        // folder is deleted last, once the store is gone.
        engine::storage::PreferenceStore::SetCurrent(nullptr);
        prefs.reset();
        fs::remove_all(dir);
    }
    // A second call within a test stands for a restart: it opens the same prefs.db with a new
    // store object.
    void OpenPrefs() {
        engine::storage::PreferenceStore::SetCurrent(nullptr);
        prefs = std::make_unique<engine::storage::PreferenceStore>(dir / "prefs.db");
        engine::storage::PreferenceStore::SetCurrent(prefs.get());
    }

    // The audio rig as the scene has it: a manager with four sources.
    AudioManager* MakeRig(engine::World& w) {
        // The references are wired inside the construct bracket, and the step at the end gives the
        // rig one frame to run before a test looks at it.
        w.BeginConstruct();
        auto* root = w.CreateObject("Audio");
        auto* mgr = root->AddComponent<AudioManager>();
        const char* names[] = {"Music", "Effects", "Currency", "Interface"};
        AudioSource* src[4];
        for (int i = 0; i < 4; ++i) src[i] = w.CreateObject(names[i], root->transform())->AddComponent<AudioSource>();
        mgr->audioSource_BG.Reset(src[0]);
        mgr->_audioSource.Reset(src[1]);
        mgr->audioSource_CurrencyTween.Reset(src[2]);
        mgr->audioSource_UI.Reset(src[3]);
        // Constant samples will do for the clips, since the tests look at clip names, mute states
        // and levels, not at the waveform.
        src[0]->clip = AudioClip::FromSamples("music", std::vector<float>(4410, 0.1f));
        src[0]->loop = true;
        src[0]->playOnAwake = true;
        mgr->_popup = AudioClip::FromSamples("popup", std::vector<float>(4410, 0.1f));
        mgr->_buttonClick = AudioClip::FromSamples("click", std::vector<float>(441, 0.1f));
        mgr->_cashCollect = AudioClip::FromSamples("coin", std::vector<float>(441, 0.1f));
        w.EndConstruct(root);
        w.Step(1.0f / 60);
        return mgr;
    }

    fs::path dir;
    std::unique_ptr<engine::storage::PreferenceStore> prefs;
};

}  // namespace

TEST_F(AudioTest, EventsPlayOnTheirSourcesAndOverlap) {
    engine::World w;
    MakeRig(w);
    auto& sys = w.GetSystem<engine::AudioSystem>();
    // Drops whatever the rig played while starting, so the list holds just the six raises below.
    sys.ClearHistory();
    AudioManager::a_OnPlayUI.Raise();
    AudioManager::a_OnPlayUI.Raise();
    AudioManager::a_OnPlayUI.Raise();
    AudioManager::a_OnPlayButtonClick.Raise();
    AudioManager::a_OnCashCollect.Raise();
    AudioManager::a_OnPlayClip.Raise(AudioClip::FromSamples("lid", std::vector<float>(441, 0.2f)));
    std::vector<std::string> got;
    for (auto& p : sys.history()) got.push_back(p.source + ":" + p.clip);
    // Three popups in a row must stay three entries, and the clip handed over by the caller shares
    // the Effects source with the button click.
    EXPECT_EQ(got, (std::vector<std::string>{"Interface:popup", "Interface:popup", "Interface:popup", "Effects:click",
                                             "Currency:coin", "Effects:lid"}));
    // The music source is the first one the rig creates, and this lookup counts on getting that
    // one.
    EXPECT_TRUE(w.FindObjectOfType<AudioSource>()->isPlaying()) << "the music loops";
}

TEST_F(AudioTest, MusicChoiceMutesAtOnceAndIsRememberedAcrossARestart) {
    {
        engine::World w;
        auto* mgr = MakeRig(w);
        EXPECT_FALSE(mgr->audioSource_BG->mute()) << "a fresh install plays the music";
        auto* settingsObj = w.CreateObject("Settings");
        auto* settings = settingsObj->AddComponent<Settings>();
        // In this setting 1 is the muted state and 0 the playing one.
        settings->SetMusicStatus(1);
        EXPECT_TRUE(mgr->audioSource_BG->mute());
        EXPECT_EQ(PrefKeys::GameMusicStatus(), 1);
        settings->SetMusicStatus(7);  // not a choice: the source is left as it is
        EXPECT_TRUE(mgr->audioSource_BG->mute());
        // Puts a valid choice back before the restart, whatever the 7 left in the preferences.
        settings->SetMusicStatus(1);
    }
    // The first world ended with the block above; clearing the static instance lets the second rig
    // start without a trace of the first manager.
    AudioManager::instance.Reset();
    OpenPrefs();
    engine::World w;
    auto* mgr = MakeRig(w);
    EXPECT_TRUE(mgr->audioSource_BG->mute()) << "still muted after a restart";
    AudioManager::instance.Reset();
}

TEST_F(AudioTest, EnablingSettingsReappliesTheStoredChoiceAndTicks) {
    engine::World w;
    auto* mgr = MakeRig(w);
    // Written straight to the preferences after the rig has started, so the mute expected below
    // has to come from enabling the Settings panel.
    PrefKeys::GameMusicStatus(1);
    w.BeginConstruct();
    auto* panel = w.CreateObject("Settings Panel");
    auto* on = w.CreateObject("On", panel->transform());
    auto* off = w.CreateObject("Off", panel->transform());
    auto* s = panel->AddComponent<Settings>();
    s->checkmarkGameOn.Reset(on);
    s->checkmarkGameOff.Reset(off);
    w.EndConstruct(panel);
    EXPECT_FALSE(on->activeSelf());
    EXPECT_TRUE(off->activeSelf());
    EXPECT_TRUE(mgr->audioSource_BG->mute());
    EXPECT_EQ(PrefKeys::GameMusicStatus(), 1) << "unchanged";
    AudioManager::instance.Reset();
}

// The stored volumes reach the sources at start, and a change from the panel at once: master over
// all four, music on the music source, effects on the other three.
TEST_F(AudioTest, VolumesApplyToTheirSourcesAtStartAndOnChange) {
    PrefKeys::MasterVolume(0.8f);
    PrefKeys::MusicVolume(0.5f);
    PrefKeys::EffectsVolume(0.25f);
    engine::World w;
    AudioManager* mgr = MakeRig(w);
    auto& audio = w.GetSystem<engine::AudioSystem>();
    auto level = [&](const engine::Ref<AudioSource>& s) { return audio.LevelOf(*s); };
    // Levels multiply: 0.8 * 0.5 = 0.4 for the music and 0.8 * 0.25 = 0.2 for the other three.
    EXPECT_NEAR(level(mgr->audioSource_BG), 0.4f, 1e-6f);
    for (auto* s : {&mgr->_audioSource, &mgr->audioSource_CurrencyTween, &mgr->audioSource_UI}) EXPECT_NEAR(level(*s), 0.2f, 1e-6f);

    GameSettings::SetMusicVolume(0.3f);
    // The master is still 0.8, so 0.8 * 0.3 = 0.24.
    EXPECT_NEAR(level(mgr->audioSource_BG), 0.24f, 1e-6f);
    GameSettings::SetMasterVolume(0.0f);
    EXPECT_EQ(level(mgr->audioSource_BG), 0.0f);
    EXPECT_EQ(level(mgr->_audioSource), 0.0f);
    GameSettings::SetMasterVolume(1.0f);
    // The music switch still mutes whatever the volume.
    mgr->SetBGAudioSource(1);
    EXPECT_EQ(level(mgr->audioSource_BG), 0.0f);
    mgr->SetBGAudioSource(0);
    // Back from both a master of 0 and the switch, the music's own 0.3 and the effects' 0.25 must
    // have survived.
    EXPECT_NEAR(level(mgr->audioSource_BG), 0.3f, 1e-6f);
    EXPECT_NEAR(level(mgr->audioSource_UI), 0.25f, 1e-6f);
}

TEST(SynthTest, EverySoundIsMadeFiniteAndAudible) {
    for (const std::string& name : engine::synth::Names()) {
        if (name == "music") continue;  // long; made in the background by the game
        auto s = engine::synth::Make(name, AudioClip::kSampleRate);
        ASSERT_GT(s.size(), 1000u) << name;
        float peak = 0;
        for (float v : s) {
            // A NaN would leave the peak unchanged in std::max and pass unnoticed, so each sample
            // is tested first. The assertion ends the test at the first bad one.
            ASSERT_TRUE(std::isfinite(v)) << name;
            peak = std::max(peak, std::abs(v));
        }
        // The peak has to clear 0.2 to count as audible and stay within 1.0, the full scale of
        // float samples.
        EXPECT_GT(peak, 0.2f) << name;
        EXPECT_LE(peak, 1.0f) << name;
    }
    // An unknown name gives an empty buffer.
    EXPECT_TRUE(engine::synth::Make("no such sound", AudioClip::kSampleRate).empty());
}
