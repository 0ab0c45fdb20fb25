/*
 * Makes a clip's samples at most once and caches them: on the calling thread at the first read, or
 * on a worker that PrepareAsync started earlier. One mutex guards the cache, the future and the
 * made flag, and samples() keeps it locked while it waits for the worker.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/Synth.h"

namespace engine {

const std::vector<float>& AudioClip::samples() const {
    std::lock_guard lock(mutex_);
    if (!made_) {
        if (pending_.valid())
            samples_ = pending_.get();
        else if (samples_.empty() && !synth.empty())
            samples_ = synth::Make(synth, kSampleRate);
        made_ = true;
    }
    return samples_;
}

void AudioClip::PrepareAsync() const {
    std::lock_guard lock(mutex_);
    if (made_ || pending_.valid() || synth.empty()) return;
    // The task takes its own copy of the name, so the worker touches no member of the clip.
    pending_ = std::async(std::launch::async, [name = synth] { return synth::Make(name, kSampleRate); });
}

bool AudioClip::ready() const {
    std::lock_guard lock(mutex_);
    if (made_) return true;
    return pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples) {
    auto c = std::make_shared<AudioClip>();
    c->assetName = std::move(name);
    c->samples_ = std::move(samples);
    // Marked as made, so samples() returns this vector as it is, even an empty one.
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
