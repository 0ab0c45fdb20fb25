#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/World.h"

struct Mix_Chunk;

namespace engine {

class AudioSource;

// Owns the mixer device (SDL_mixer; the dummy driver when there is no sound card or no window) and
// maps sources to mixer channels. Every play is also recorded, so tests can hear what was played.
class AudioSystem : public WorldSystem {
public:
    explicit AudioSystem(World& w);
    ~AudioSystem() override;

    struct Played {
        std::string source;  // the source's object name
        std::string clip;
        long frame;
    };
    const std::deque<Played>& history() const { return history_; }
    void ClearHistory() { history_.clear(); }
    bool deviceOpen() const { return open_; }
    // Opens the sound device (or the silent one) if not tried yet; otherwise the first sound does.
    bool EnsureOpen();

    // The player's master volume, 0..1, over every source.
    float masterVolume() const { return master_; }
    void SetMasterVolume(float v);
    // What a source plays at now: master × its volume × its mix volume, 0 when muted.
    float LevelOf(const AudioSource& src) const;

    // Internal: used by AudioSource.
    int PlayOn(AudioSource* src, const std::shared_ptr<AudioClip>& clip, float gain, bool loop);
    void StopSource(AudioSource* src);
    bool SourcePlaying(const AudioSource* src) const;
    void RefreshVolumes(AudioSource* src);

    void Run(Phase p) override;
    void OnComponentDestroyed(Component* c) override;

private:
    struct Voice {
        Ref<AudioSource> source;
        float gain = 1.0f;
        bool loop = false;
        long untilFrame = 0;  // when the device is silent, how long the voice counts as playing
    };
    Mix_Chunk* ChunkFor(const std::shared_ptr<AudioClip>& clip);

    bool tried_ = false;
    bool open_ = false;
    std::map<const AudioClip*, std::pair<std::vector<std::int16_t>, Mix_Chunk*>> chunks_;
    std::vector<std::shared_ptr<AudioClip>> keepAlive_;
    struct Waiting {
        Ref<AudioSource> source;
        std::shared_ptr<AudioClip> clip;
        float gain;
        bool loop;
    };
    void Start(AudioSource* src, const std::shared_ptr<AudioClip>& clip, float gain, bool loop);
    std::vector<Waiting> waiting_;  // clips still being made on a worker thread
    std::map<int, Voice> voices_;  // by mixer channel (or a virtual id when silent)
    int nextVirtual_ = 1000;
    float master_ = 1.0f;
    std::deque<Played> history_;
};

}  // namespace engine
