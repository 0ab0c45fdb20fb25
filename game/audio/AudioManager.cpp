/*
 * Turns static events into sounds: enabling subscribes one handler per event, and each clip
 * handler plays its clip as a one-shot on the source chosen for it. Background music is handled
 * apart, by muting and unmuting its own source. Start brings the mute state and the volumes in
 * line with what is stored; after that they change through the events or direct calls.
 */
#include "game/audio/AudioManager.h"

#include "game/model/PrefKeys.h"
#include "game/settings/GameSettings.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"

namespace {
// An unset source or clip means silence, so handlers can pass their fields on unchecked.
void OneShot(const engine::Ref<engine::AudioSource>& src, const std::shared_ptr<engine::AudioClip>& clip) {
    if (src && clip) src->PlayOneShot(clip);
}
}  // namespace

void AudioManager::Awake() {
    // The first manager to wake claims the static reference and keeps its object across scene
    // loads; a later one leaves both alone.
    if (!instance) {
        instance.Reset(this);
        world()->DontDestroyOnLoad(gameObject());
    }
}

// The events are static and outlive this component, so every Add here needs its matching Remove in
// OnDisable; otherwise an event could still call a manager that is disabled or gone.
void AudioManager::OnEnable() {
    a_OnPlayClip.Add(this, &AudioManager::PlayClip);
    a_OnDropItem.Add(this, &AudioManager::PlayDropItemClip);
    a_OnPlayButtonClick.Add(this, &AudioManager::PlayButtonClick);
    a_OnItemScanClip.Add(this, &AudioManager::ItemScanClip);
    a_OnSetBGAudioSource.Add(this, &AudioManager::SetBGAudioSource);
    a_OnCashCollect.Add(this, &AudioManager::CashCollectClip);
    a_OnPlayUI.Add(this, &AudioManager::PlayUI);
    a_OnVolumesChanged.Add(this, &AudioManager::ApplyVolumes);
}

void AudioManager::OnDisable() {
    a_OnPlayClip.Remove(this, &AudioManager::PlayClip);
    a_OnDropItem.Remove(this, &AudioManager::PlayDropItemClip);
    a_OnPlayButtonClick.Remove(this, &AudioManager::PlayButtonClick);
    a_OnItemScanClip.Remove(this, &AudioManager::ItemScanClip);
    a_OnSetBGAudioSource.Remove(this, &AudioManager::SetBGAudioSource);
    a_OnCashCollect.Remove(this, &AudioManager::CashCollectClip);
    a_OnPlayUI.Remove(this, &AudioManager::PlayUI);
    a_OnVolumesChanged.Remove(this, &AudioManager::ApplyVolumes);
}

void AudioManager::Start() {
    // The stored status is a mute flag: 1 silences the music, 0 lets it play.
    SetBGAudioSource(PrefKeys::GameMusicStatus());
    ApplyVolumes();
}

void AudioManager::ApplyVolumes() {
    // Settings are read anew on each call, so a changed volume must be stored before
    // a_OnVolumesChanged is raised.
    GameSettings s = GameSettings::Load();
    world()->GetSystem<engine::AudioSystem>().SetMasterVolume(s.masterVolume);
    if (audioSource_BG) audioSource_BG->SetMixVolume(s.musicVolume);
    // The list holds pointers to the reference fields, hence the double dereference: the first
    // reaches the field, the second its source.
    for (auto* src : {&_audioSource, &audioSource_CurrencyTween, &audioSource_UI})
        if (*src) (*src)->SetMixVolume(s.effectsVolume);
}

void AudioManager::PlayClip(std::shared_ptr<engine::AudioClip> clip) { OneShot(_audioSource, clip); }
void AudioManager::PlayDropItemClip() { OneShot(_audioSource, dropItemClip); }
void AudioManager::PlayButtonClick() { OneShot(_audioSource, _buttonClick); }
void AudioManager::ItemScanClip() { OneShot(_audioSource, _itemScanClip); }
void AudioManager::CashCollectClip() { OneShot(audioSource_CurrencyTween, _cashCollect); }
void AudioManager::PlayUI() { OneShot(audioSource_UI, _popup); }

// Takes 1 to mute and 0 to unmute; another value, such as 2, leaves the source as it was.
void AudioManager::SetBGAudioSource(int value) {
    if (!audioSource_BG) return;
    if (value == 1)
        audioSource_BG->SetMute(true);
    else if (value == 0)
        audioSource_BG->SetMute(false);
}

PETSHOP_REFLECT(AudioManager) {
    t.Field("audioSource_BG", &AudioManager::audioSource_BG).Required();
    t.Field("_audioSource", &AudioManager::_audioSource).Required();
    t.Field("audioSource_CurrencyTween", &AudioManager::audioSource_CurrencyTween).Required();
    t.Field("audioSource_UI", &AudioManager::audioSource_UI).Required();
    t.Field("dropItemClip", &AudioManager::dropItemClip);
    t.Field("_buttonClick", &AudioManager::_buttonClick);
    t.Field("_itemScanClip", &AudioManager::_itemScanClip);
    t.Field("_cashCollect", &AudioManager::_cashCollect);
    t.Field("_popup", &AudioManager::_popup);
    t.Op("PlayDropItemClip", &AudioManager::PlayDropItemClip);
    t.Op("PlayButtonClick", &AudioManager::PlayButtonClick);
    t.Op("ItemScanClip", &AudioManager::ItemScanClip);
    t.Op("SetBGAudioSource", &AudioManager::SetBGAudioSource);
    t.Op("CashCollectClip", &AudioManager::CashCollectClip);
    t.Op("PlayUI", &AudioManager::PlayUI);
    t.Op("ApplyVolumes", &AudioManager::ApplyVolumes);
    t.StaticProperty("instance", [] { return AudioManager::instance; });
}
