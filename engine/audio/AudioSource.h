#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

// A sound source: plays its own clip (optionally looping) and any number of overlapping one-shots.
class AudioSource : public Behaviour {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    bool playOnAwake = false;

    bool mute() const { return mute_; }
    void SetMute(bool m);
    // The player's volume for this kind of sound (music, effects), on top of the authored volume.
    float mixVolume() const { return mixVolume_; }
    void SetMixVolume(float v);

    void Play();                 // restarts the source's own clip
    void Stop();                 // stops everything this source plays
    void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1.0f);
    bool isPlaying() const;

    void Start() override;
    void OnDisable() override;

private:
    bool mute_ = false;
    float mixVolume_ = 1.0f;
};

}  // namespace engine
