/*
 * Plays sources through SDL_mixer and keeps a table of voices that stands in for the device when
 * it cannot play. A play request goes from AudioSource to PlayOn, which records it and either
 * starts a voice or parks a looping clip until its samples are ready. Run, at the end of the
 * frame, starts parked clips and drops finished voices. Levels are worked out from the source's
 * state and pushed to the mixer by RefreshVolumes, so code that changes such state has to call it
 * for sounds already playing.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// Voice ids below this are real mixer channels. Virtual ids count up from 1000, so the test
// against kChannels tells the two apart.
constexpr int kChannels = 32;
constexpr std::size_t kHistory = 512;
}  // namespace

AudioSystem::AudioSystem(World&) {}

AudioSystem::~AudioSystem() {
    // Playback halts before the chunks are freed, because a playing channel still reads from its
    // chunk.
    if (open_) {
        Mix_HaltChannel(-1);
        for (auto& [k, v] : chunks_) Mix_FreeChunk(v.second);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool AudioSystem::EnsureOpen() {
    if (tried_) return open_;
    // Set before the attempt, so a failed open is not repeated for each sound.
    tried_ = true;
    auto tryOpen = [] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (Mix_OpenAudio(AudioClip::kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    };
    open_ = tryOpen();
    if (!open_) {
        // No sound card (or no access to it): keep playing into the dummy device.
        spdlog::warn("audio: cannot open the sound device ({}); using the silent driver", SDL_GetError());
        // SDL picks its driver when the audio subsystem starts, so the variable must be set before
        // the second attempt. The last argument replaces a value that is already there.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        open_ = tryOpen();
    }
    if (open_) {
        Mix_AllocateChannels(kChannels);
        spdlog::info("audio: playing through the {} driver",
                     SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
    } else {
        spdlog::warn("audio: no mixer ({}); sounds are only recorded, not heard", Mix_GetError());
    }
    return open_;
}

// Turns mono floats into interleaved 16-bit stereo once per clip and caches the result. The clip's
// own volume is baked in here: a sample of 0.5 at volume 0.5 becomes lround(0.25 * 32767) = 8192
// on both sides. An empty clip caches a null chunk, which Start treats as nothing to hand to the
// mixer.
Mix_Chunk* AudioSystem::ChunkFor(const std::shared_ptr<AudioClip>& clip) {
    auto it = chunks_.find(clip.get());
    if (it != chunks_.end()) return it->second.second;
    const auto& mono = clip->samples();
    std::vector<std::int16_t> pcm(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float v = std::clamp(mono[i] * clip->volume, -1.0f, 1.0f);
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    }
    // The samples move into their map slot before the chunk is made, since Mix_QuickLoad_RAW keeps
    // the pointer instead of copying. Map entries do not move when others are added, so the
    // pointer stays valid.
    auto& slot = chunks_[clip.get()];
    slot.first = std::move(pcm);
    slot.second = slot.first.empty() ? nullptr
                                     : Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(slot.first.data()),
                                                         static_cast<Uint32>(slot.first.size() * sizeof(std::int16_t)));
    keepAlive_.push_back(clip);  // the chunk points into our buffer, keyed by the clip's address
    return slot.second;
}

// Returns 0 when the voice was started and -1 when the clip is null or has to wait; the result is
// not a channel number. The history entry is added first, so a waiting clip already counts as
// played. A clip that does not loop is never parked: its samples are made during this call if need
// be.
int AudioSystem::PlayOn(AudioSource* src, const std::shared_ptr<AudioClip>& clip, float gain, bool loop) {
    if (!clip) return -1;
    history_.push_back({src->gameObject()->name, clip->name(), Time::frameCount});
    if (history_.size() > kHistory) history_.pop_front();
    // A looping clip (the music) is made in the background and starts once it is ready.
    if (loop && !clip->ready()) {
        clip->PrepareAsync();
        waiting_.push_back({Ref<AudioSource>(src), clip, gain, loop});
        return -1;
    }
    Start(src, clip, gain, loop);
    return 0;
}

void AudioSystem::Start(AudioSource* src, const std::shared_ptr<AudioClip>& clip, float gain, bool loop) {
    int channel = -1;
    if (EnsureOpen()) {
        if (Mix_Chunk* chunk = ChunkFor(clip)) channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    // Reached without a device, with an empty clip, or when all mixer channels are busy. The voice
    // then makes no sound but still counts as playing.
    if (channel < 0) channel = nextVirtual_++;
    Voice v;
    v.source.Reset(src);
    v.gain = gain;
    v.loop = loop;
    // Counts 60 frames to a second, so a clip of 0.5 s lasts 30 frames. Run reads this only for
    // virtual voices that do not loop.
    v.untilFrame = Time::frameCount + static_cast<long>(std::ceil(clip->length() * 60.0f));
    // The mixer may reuse a channel that finished before Run swept it, in which case this replaces
    // the old voice. RefreshVolumes must come after, as it finds channels through this table and a
    // reused channel still has its former volume.
    voices_[channel] = v;
    RefreshVolumes(src);
}

void AudioSystem::StopSource(AudioSource* src) {
    // Entries whose source no longer exists are dropped along the way, here and in the voice loop.
    std::erase_if(waiting_, [src](const Waiting& w) { return w.source.get() == src || !w.source; });
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->second.source.get() == src || !it->second.source) {
            if (open_ && it->first < kChannels) Mix_HaltChannel(it->first);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
}

bool AudioSystem::SourcePlaying(const AudioSource* src) const {
    for (auto& w : waiting_)
        if (w.source.get() == src) return true;
    for (auto& [ch, v] : voices_)
        if (v.source.get() == src) return true;
    return false;
}

// Leaves out the gain of the single voice, which RefreshVolumes multiplies in, as one source can
// have several voices with different gains.
float AudioSystem::LevelOf(const AudioSource& src) const {
    if (src.mute()) return 0.0f;
    return std::clamp(master_ * src.volume * src.mixVolume(), 0.0f, 1.0f);
}

void AudioSystem::SetMasterVolume(float v) {
    master_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
    // Collects each source once, because RefreshVolumes already visits all the voices of a source.
    std::vector<AudioSource*> sources;
    for (auto& [ch, voice] : voices_)
        if (AudioSource* s = voice.source.get(); s && std::find(sources.begin(), sources.end(), s) == sources.end()) sources.push_back(s);
    for (AudioSource* s : sources) RefreshVolumes(s);
}

void AudioSystem::RefreshVolumes(AudioSource* src) {
    if (!open_) return;
    for (auto& [ch, v] : voices_) {
        if (v.source.get() != src || ch >= kChannels) continue;
        // With a source level of 0.4 and a gain of 0.5 the result is 0.2, and 0.2 * 128 = 25.6 is
        // rounded to mixer volume 26.
        float level = std::clamp(LevelOf(*src) * v.gain, 0.0f, 1.0f);
        Mix_Volume(ch, static_cast<int>(std::lround(level * MIX_MAX_VOLUME)));
    }
}

void AudioSystem::Run(Phase p) {
    if (p != Phase::EndOfFrame) return;
    for (std::size_t i = 0; i < waiting_.size();) {
        Waiting& w = waiting_[i];
        if (!w.source) {
            waiting_.erase(waiting_.begin() + static_cast<long>(i));
        } else if (w.clip->ready()) {
            // Copied out first, because w refers into the vector and the erase shifts or destroys
            // that element.
            Waiting ready = w;
            waiting_.erase(waiting_.begin() + static_cast<long>(i));
            Start(ready.source.get(), ready.clip, ready.gain, ready.loop);
        } else {
            ++i;
        }
    }
    // A voice ends when its source is gone, when its real channel has stopped, or, for a virtual
    // one, when its frame count runs out. A looping virtual voice therefore lasts until it is
    // stopped or its source goes.
    for (auto it = voices_.begin(); it != voices_.end();) {
        bool done;
        if (!it->second.source)
            done = true;
        else if (open_ && it->first < kChannels)
            done = !Mix_Playing(it->first);
        else
            done = !it->second.loop && Time::frameCount >= it->second.untilFrame;
        if (done) {
            if (open_ && it->first < kChannels) Mix_HaltChannel(it->first);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
}

void AudioSystem::OnComponentDestroyed(Component* c) {
    if (auto* s = dynamic_cast<AudioSource*>(c)) StopSource(s);
}

void AudioSource::SetMute(bool m) {
    mute_ = m;
    if (World* w = world()) w->GetSystem<AudioSystem>().RefreshVolumes(this);
}

void AudioSource::SetMixVolume(float v) {
    mixVolume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
    if (World* w = world()) w->GetSystem<AudioSystem>().RefreshVolumes(this);
}

// Stopping first also cuts this source's one-shots and any clip still waiting. The gain is 1
// because the source's volume already enters through LevelOf.
void AudioSource::Play() {
    if (!world() || !clip) return;
    auto& sys = world()->GetSystem<AudioSystem>();
    sys.StopSource(this);
    sys.PlayOn(this, clip, 1.0f, loop);
}

void AudioSource::Stop() {
    if (world()) world()->GetSystem<AudioSystem>().StopSource(this);
}

// Adds a voice without stopping the others, and does nothing while the source is inactive or
// disabled.
void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    if (!world() || !c || !isActiveAndEnabled()) return;
    world()->GetSystem<AudioSystem>().PlayOn(this, c, volumeScale, false);
}

bool AudioSource::isPlaying() const { return world() && world()->GetSystem<AudioSystem>().SourcePlaying(this); }

void AudioSource::Start() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine

namespace engine {
PETSHOP_REFLECT(AudioSource) {
    t.Field("clip", &AudioSource::clip);
    t.Field("volume", &AudioSource::volume);
    t.Field("loop", &AudioSource::loop);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    // Mute and mix volume go through their setters, so a change reaches voices that are already
    // playing.
    t.Property("mute", [](const AudioSource& s) { return s.mute(); }, [](AudioSource& s, bool m) { s.SetMute(m); });
    t.Property("mixVolume", [](const AudioSource& s) { return s.mixVolume(); }, [](AudioSource& s, float v) { s.SetMixVolume(v); });
    t.Property("level", [](const AudioSource& s) { return s.world() ? s.world()->GetSystem<AudioSystem>().LevelOf(s) : 0.0f; });
    t.Property("isPlaying", [](const AudioSource& s) { return s.isPlaying(); });
    t.Op("Play", &AudioSource::Play);
    t.Op("Stop", &AudioSource::Stop);
}
}  // namespace engine
