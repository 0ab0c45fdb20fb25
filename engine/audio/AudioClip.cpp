#include "engine/audio/AudioClip.h"

#include "engine/audio/Synth.h"

namespace engine {

const std::vector<float>& AudioClip::samples() const {
    if (!made_) {
        made_ = true;
        if (samples_.empty() && !synth.empty()) samples_ = synth::Make(synth, kSampleRate);
    }
    return samples_;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples) {
    auto c = std::make_shared<AudioClip>();
    c->assetName = std::move(name);
    c->samples_ = std::move(samples);
    c->made_ = true;
    return c;
}

}  // namespace engine

namespace engine {
PETSHOP_REFLECT(AudioClip) {
    t.Field("synth", &AudioClip::synth);
    t.Field("volume", &AudioClip::volume);
}
}  // namespace engine
