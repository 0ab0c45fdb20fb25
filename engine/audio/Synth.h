#pragma once
#include <string>
#include <vector>

namespace engine::synth {

// The game's sounds, generated from oscillators, noise and envelopes. Empty for an unknown name.
std::vector<float> Make(const std::string& name, int sampleRate);
// Names Make knows.
const std::vector<std::string>& Names();

}  // namespace engine::synth
