#include "engine/audio/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>

namespace engine::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Buffer {
    int rate;
    std::vector<float> s;
    explicit Buffer(int r, double seconds) : rate(r), s(static_cast<std::size_t>(seconds * r), 0.0f) {}
    double T(std::size_t i) const { return static_cast<double>(i) / rate; }
};

double Note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Attack-decay envelope: rises in `a` seconds, then falls exponentially with time constant `d`.
double Env(double t, double a, double d) {
    if (t < 0) return 0;
    if (t < a) return t / a;
    return std::exp(-(t - a) / d);
}

double Tri(double phase) { return 2.0 * std::abs(2.0 * (phase - std::floor(phase + 0.5))) - 1.0; }
double Square(double phase, double duty = 0.5) { return (phase - std::floor(phase)) < duty ? 1.0 : -1.0; }

// sin(2πp) from a table: the music alone needs tens of millions of them.
double Sine(double p) {
    // std::array: nothing to destroy at exit while a worker may still be making the music.
    static const std::array<float, 4097> table = [] {
        std::array<float, 4097> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(std::sin(2 * kPi * static_cast<double>(i) / 4096));
        return t;
    }();
    double x = (p - std::floor(p)) * 4096.0;
    auto i = static_cast<std::size_t>(x);
    double f = x - static_cast<double>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// A tone of `seconds` starting at `start` added into the buffer; the envelope is stepped per sample.
template <class W = double (*)(double)>
void Tone(Buffer& b, double start, double seconds, double freq, double gain, double attack, double decay,
          W wave = Sine, double glide = 0.0) {
    std::size_t i0 = static_cast<std::size_t>(start * b.rate);
    std::size_t n = static_cast<std::size_t>(seconds * b.rate);
    const double dt = 1.0 / b.rate;
    const double fall = std::exp(-dt / decay);
    double phase = 0, env = 0, tail = 1.0;
    for (std::size_t k = 0; k < n && i0 + k < b.s.size(); ++k) {
        double t = static_cast<double>(k) * dt;
        double f = freq * (1.0 + glide * t / seconds);
        phase += f * dt;
        if (t < attack) {
            env = t / attack;
        } else {
            env = tail;
            tail *= fall;
        }
        double release = std::min(1.0, (seconds - t) / 0.01);  // no click at the end
        b.s[i0 + k] += static_cast<float>(gain * env * release * wave(phase));
    }
}

void Noise(Buffer& b, double start, double seconds, double gain, double attack, double decay, double lowpass,
           unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::size_t i0 = static_cast<std::size_t>(start * b.rate);
    std::size_t n = static_cast<std::size_t>(seconds * b.rate);
    double y = 0, alpha = std::clamp(lowpass, 0.0, 1.0);
    for (std::size_t k = 0; k < n && i0 + k < b.s.size(); ++k) {
        double t = static_cast<double>(k) / b.rate;
        y += alpha * (u(rng) - y);
        double release = std::min(1.0, (seconds - t) / 0.01);
        b.s[i0 + k] += static_cast<float>(gain * Env(t, attack, decay) * release * y);
    }
}

std::vector<float> Finish(Buffer& b, float peak = 0.8f) {
    float m = 0;
    for (float v : b.s) m = std::max(m, std::abs(v));
    if (m > 0)
        for (float& v : b.s) v *= peak / m;
    return std::move(b.s);
}

std::vector<float> Click(int r) {
    Buffer b(r, 0.06);
    Tone(b, 0, 0.06, 1800, 1.0, 0.001, 0.012, [](double p) { return Tri(p); });
    Noise(b, 0, 0.02, 0.3, 0.0005, 0.004, 0.6);
    return Finish(b, 0.5f);
}

std::vector<float> Popup(int r) {
    Buffer b(r, 0.18);
    Tone(b, 0, 0.18, 520, 1.0, 0.004, 0.06, Sine, 0.9);
    Tone(b, 0.03, 0.15, 1040, 0.3, 0.004, 0.05);
    return Finish(b, 0.55f);
}

std::vector<float> Drop(int r) {
    Buffer b(r, 0.3);
    Tone(b, 0, 0.3, 110, 1.0, 0.002, 0.07, Sine, -0.5);
    Noise(b, 0, 0.12, 0.6, 0.001, 0.03, 0.15, 3);
    return Finish(b, 0.7f);
}

std::vector<float> Beep(int r) {
    Buffer b(r, 0.16);
    Tone(b, 0, 0.16, 2637, 1.0, 0.002, 0.5, [](double p) { return Square(p) * 0.6 + Sine(p) * 0.4; });
    return Finish(b, 0.45f);
}

std::vector<float> Coin(int r) {
    Buffer b(r, 0.45);
    Tone(b, 0, 0.08, Note(83), 0.8, 0.001, 0.05, [](double p) { return Square(p, 0.25); });
    Tone(b, 0.07, 0.38, Note(88), 0.8, 0.001, 0.12, [](double p) { return Square(p, 0.25); });
    return Finish(b, 0.4f);
}

std::vector<float> Register(int r) {
    Buffer b(r, 0.9);
    Noise(b, 0, 0.08, 0.7, 0.001, 0.02, 0.5, 11);            // drawer latch
    Noise(b, 0.05, 0.25, 0.4, 0.005, 0.08, 0.08, 12);         // drawer slide
    for (int k = 0; k < 3; ++k)                               // the bell
        Tone(b, 0.12, 0.75, Note(93) * (1 + 0.0021 * k), 0.6, 0.001, 0.25);
    Tone(b, 0.12, 0.75, Note(93) * 2.76, 0.2, 0.001, 0.12);
    return Finish(b, 0.6f);
}

std::vector<float> CardBeep(int r) {
    Buffer b(r, 0.32);
    Tone(b, 0, 0.12, 1760, 1.0, 0.002, 0.4, [](double p) { return Square(p) * 0.5 + Sine(p) * 0.5; });
    Tone(b, 0.16, 0.14, 2349, 1.0, 0.002, 0.4, [](double p) { return Square(p) * 0.5 + Sine(p) * 0.5; });
    return Finish(b, 0.4f);
}

std::vector<float> Paper(int r) {  // a banknote laid down
    Buffer b(r, 0.25);
    Noise(b, 0, 0.25, 1.0, 0.01, 0.06, 0.35, 21);
    Noise(b, 0.05, 0.15, 0.5, 0.01, 0.04, 0.7, 22);
    return Finish(b, 0.45f);
}

std::vector<float> Error(int r) {
    Buffer b(r, 0.35);
    Tone(b, 0, 0.15, 220, 1.0, 0.003, 0.2, [](double p) { return Square(p) * 0.7; });
    Tone(b, 0.17, 0.18, 174, 1.0, 0.003, 0.2, [](double p) { return Square(p) * 0.7; });
    return Finish(b, 0.4f);
}

std::vector<float> Lid(int r) {
    Buffer b(r, 0.22);
    Noise(b, 0, 0.22, 1.0, 0.002, 0.05, 0.1, 31);
    Tone(b, 0, 0.2, 180, 0.6, 0.002, 0.05, [](double p) { return Tri(p); }, -0.3);
    return Finish(b, 0.6f);
}

std::vector<float> Place(int r) {
    Buffer b(r, 0.4);
    Tone(b, 0, 0.4, 82, 1.0, 0.002, 0.1, Sine, -0.2);
    Noise(b, 0, 0.1, 0.5, 0.001, 0.03, 0.2, 41);
    Tone(b, 0.05, 0.3, Note(76), 0.25, 0.003, 0.1);
    Tone(b, 0.1, 0.28, Note(83), 0.25, 0.003, 0.1);
    return Finish(b, 0.6f);
}

// Lifting a box: a short cardboard rustle with a soft knock.
std::vector<float> Pickup(int r) {
    Buffer b(r, 0.16);
    Noise(b, 0, 0.16, 0.8, 0.004, 0.05, 0.25, 53);
    Tone(b, 0, 0.08, 240, 0.5, 0.001, 0.02, Sine, -0.4);
    return Finish(b, 0.5f);
}

// One unit set on a shelf: short enough to repeat ten times a second without blurring.
std::vector<float> Stock(int r) {
    Buffer b(r, 0.08);
    Tone(b, 0, 0.08, 660, 1.0, 0.001, 0.018, Sine, 0.5);
    Noise(b, 0, 0.02, 0.25, 0.0005, 0.006, 0.5, 59);
    return Finish(b, 0.4f);
}

// An empty box into the bin: a rustle, then a hollow thud.
std::vector<float> Trash(int r) {
    Buffer b(r, 0.55);
    Noise(b, 0, 0.25, 0.7, 0.01, 0.08, 0.2, 61);
    Tone(b, 0.22, 0.3, 95, 1.0, 0.002, 0.08, Sine, -0.4);
    Noise(b, 0.22, 0.1, 0.4, 0.001, 0.03, 0.12, 67);
    return Finish(b, 0.65f);
}

// A relaxed shop tune: electric-piano chords, a soft bass and a light shaker, 16 bars at 92 bpm,
// built to loop seamlessly.
std::vector<float> Music(int r) {
    const double beat = 60.0 / 92.0;
    const int bars = 16;
    Buffer b(r, bars * 4 * beat);
    // I - vi - IV - V in C, with sevenths for warmth.
    const std::vector<std::vector<int>> chords = {
        {60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 65}};
    const std::vector<int> bass = {36, 33, 29, 31};
    // Electric-piano partials, read from one table rather than summed per sample.
    static const std::array<float, 4097> piano = [] {
        std::array<float, 4097> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            double p = static_cast<double>(i) / 4096;
            t[i] = static_cast<float>(std::sin(2 * kPi * p) + 0.25 * std::sin(4 * kPi * p) + 0.1 * std::sin(6 * kPi * p));
        }
        return t;
    }();
    auto epiano = [](double p) {
        double x = (p - std::floor(p)) * 4096.0;
        auto i = static_cast<std::size_t>(x);
        return piano[i] + (piano[i + 1] - piano[i]) * (x - static_cast<double>(i));
    };
    const int melody[16] = {76, 74, 72, 74, 72, 69, 67, 69, 72, 69, 65, 67, 71, 74, 72, 71};
    for (int bar = 0; bar < bars; ++bar) {
        const auto& ch = chords[bar % 4];
        double t0 = bar * 4 * beat;
        for (int hit : {0, 2}) {  // chord stabs on beats 1 and 3, slightly strummed
            for (std::size_t k = 0; k < ch.size(); ++k)
                Tone(b, t0 + hit * beat + k * 0.012, 1.9 * beat, Note(ch[k]), 0.12, 0.01, 0.6, epiano);
        }
        Tone(b, t0, 1.8 * beat, Note(bass[bar % 4]), 0.35, 0.01, 0.5);
        Tone(b, t0 + 2.5 * beat, 1.4 * beat, Note(bass[bar % 4] + 7), 0.25, 0.01, 0.4);
        for (int e = 0; e < 8; ++e)  // shaker on the eighths, accents off-beat
            Noise(b, t0 + e * beat / 2, 0.08, (e % 2) ? 0.05 : 0.025, 0.004, 0.02, 0.9, 100 + bar * 8 + e);
        if (bar >= 4 && bar < 12 && (bar % 2 == 0)) {  // a simple melody in the middle bars
            for (int n = 0; n < 4; ++n)
                Tone(b, t0 + n * 2 * beat, 1.8 * beat, Note(melody[((bar - 4) * 2 + n) % 16]), 0.12, 0.02, 0.5,
                     [](double p) { return Tri(p); });
        }
    }
    // Fold the tail past the end back onto the start so the loop has no seam.
    return Finish(b, 0.5f);
}

const std::map<std::string, std::vector<float> (*)(int)>& Table() {
    static const std::map<std::string, std::vector<float> (*)(int)> t = {
        {"click", Click}, {"popup", Popup}, {"drop", Drop},         {"beep", Beep},   {"coin", Coin},
        {"register", Register}, {"cardbeep", CardBeep}, {"note", Paper}, {"error", Error}, {"lid", Lid},
        {"place", Place}, {"pickup", Pickup}, {"stock", Stock}, {"trash", Trash}, {"music", Music}};
    return t;
}

}  // namespace

std::vector<float> Make(const std::string& name, int sampleRate) {
    auto it = Table().find(name);
    return it == Table().end() ? std::vector<float>{} : it->second(sampleRate);
}

const std::vector<std::string>& Names() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> v;
        for (auto& [k, f] : Table()) v.push_back(k);
        return v;
    }();
    return n;
}

}  // namespace engine::synth
