#pragma once
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reflect/Reflect.h"

namespace engine {

// A sound: mono float samples at 44.1 kHz. Clips named by `synth` are made by our own synthesiser
// the first time they are needed, so the game ships no recorded audio.
class AudioClip : public Asset {
public:
    static constexpr int kSampleRate = 44100;

    std::string synth;   // name of a synthesised sound (see Synth.h)
    float volume = 1.0f; // authored gain of this clip

    const std::vector<float>& samples() const;  // makes the sound now if it is not ready yet
    // Long sounds (the music) are made on a worker thread so start-up does not wait for them.
    void PrepareAsync() const;
    bool ready() const;
    float length() const { return static_cast<float>(samples().size()) / kSampleRate; }
    const std::string& name() const { return assetName.empty() ? synth : assetName; }

    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> samples);

private:
    mutable std::mutex mutex_;
    mutable std::vector<float> samples_;
    mutable std::future<std::vector<float>> pending_;
    mutable bool made_ = false;
};

}  // namespace engine
