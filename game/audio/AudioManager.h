#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/events/Event.h"

// Plays every sound of the game on four sources; gameplay code only raises the events below.
class AudioManager : public engine::Behaviour {
public:
    static inline engine::Ref<AudioManager> instance;

    engine::Ref<engine::AudioSource> audioSource_BG;
    engine::Ref<engine::AudioSource> _audioSource;
    engine::Ref<engine::AudioSource> audioSource_CurrencyTween;
    engine::Ref<engine::AudioSource> audioSource_UI;
    std::shared_ptr<engine::AudioClip> dropItemClip;
    std::shared_ptr<engine::AudioClip> _buttonClick;
    std::shared_ptr<engine::AudioClip> _itemScanClip;
    std::shared_ptr<engine::AudioClip> _cashCollect;
    std::shared_ptr<engine::AudioClip> _popup;

    static inline engine::Event<std::shared_ptr<engine::AudioClip>> a_OnPlayClip;
    static inline engine::Event<> a_OnDropItem;
    static inline engine::Event<> a_OnPlayButtonClick;
    static inline engine::Event<> a_OnItemScanClip;
    static inline engine::Event<int> a_OnSetBGAudioSource;
    static inline engine::Event<> a_OnCashCollect;
    static inline engine::Event<> a_OnPlayUI;
    // The player changed a volume: the sources take the stored volumes again.
    static inline engine::Event<> a_OnVolumesChanged;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void PlayClip(std::shared_ptr<engine::AudioClip> clip);
    void PlayDropItemClip();
    void PlayButtonClick();
    void ItemScanClip();
    void SetBGAudioSource(int value);
    void CashCollectClip();
    void PlayUI();
    // Master over everything, music on the music source, effects on the other three.
    void ApplyVolumes();
};
