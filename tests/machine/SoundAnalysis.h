// Reading what the speaker made: WAV files as the runner writes them, the
// amplitude of one frequency (Goertzel), the strongest frequency in a band,
// and where a tone begins and ends.
#pragma once

#include "machine/SoundRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace vemlo::test {

inline uint32_t Le32(const uint8_t* at) {
    return uint32_t(at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24);
}

// The samples of a 16-bit 48 kHz mono PCM WAV whose header sizes match the
// file; a failed expectation otherwise.
inline std::vector<int16_t> ReadWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<int16_t> samples;
    EXPECT_GE(bytes.size(), 44u) << path;
    if (bytes.size() < 44) return samples;
    const uint8_t* h = bytes.data();
    EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(h[20] | h[21] << 8, 1); // PCM
    EXPECT_EQ(h[22] | h[23] << 8, 1); // mono
    EXPECT_EQ(Le32(h + 24), SOUND_RATE);
    EXPECT_EQ(h[34] | h[35] << 8, 16); // bits
    EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
    const uint32_t data = Le32(h + 40);
    EXPECT_EQ(Le32(h + 4), 36 + data);
    EXPECT_EQ(bytes.size(), 44u + data) << "header and file length disagree";
    for (size_t i = 44; i + 1 < bytes.size() && i < 44u + data; i += 2)
        samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

inline std::span<const int16_t> Seconds(const std::vector<int16_t>& samples, double from,
                                        double to) {
    const size_t begin = std::min(samples.size(), size_t(from * SOUND_RATE));
    const size_t end = std::min(samples.size(), size_t(to * SOUND_RATE));
    return std::span<const int16_t>(samples).subspan(begin, end - begin);
}

// The amplitude of frequency hz in the samples (a full-scale sine at hz
// gives its peak).
inline double Amplitude(std::span<const int16_t> samples, double hz) {
    const double w = 2 * std::numbers::pi * hz / SOUND_RATE;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        const double s = x + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return samples.empty() ? 0 : 2 * std::sqrt(re * re + im * im) / double(samples.size());
}

// The strongest frequency between lo and hz, to about 0.05 Hz.
inline double StrongestHz(std::span<const int16_t> samples, double lo, double hi) {
    double best = lo, bestAmplitude = -1;
    for (double step : {1.0, 0.05}) {
        const double from = step == 1.0 ? lo : best - 1, to = step == 1.0 ? hi : best + 1;
        for (double hz = from; hz <= to; hz += step) {
            const double a = Amplitude(samples, hz);
            if (a > bestAmplitude) {
                bestAmplitude = a;
                best = hz;
            }
        }
    }
    return best;
}

// Where the tone at hz is above half its strongest, in seconds, from
// 10 ms windows a millisecond apart.
struct ToneSpan {
    double begin = 0, end = 0;
    double Length() const { return end - begin; }
};

inline ToneSpan FindTone(std::span<const int16_t> samples, double hz) {
    constexpr size_t WINDOW = SOUND_RATE / 100, HOP = SOUND_RATE / 1000;
    std::vector<double> levels;
    for (size_t at = 0; at + WINDOW <= samples.size(); at += HOP)
        levels.push_back(Amplitude(samples.subspan(at, WINDOW), hz));
    double peak = 0;
    for (double level : levels)
        peak = std::max(peak, level);
    ToneSpan span;
    bool found = false;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] < peak / 2) continue;
        const double centre = (double(i * HOP) + WINDOW / 2.0) / SOUND_RATE;
        if (!found) span.begin = centre;
        span.end = centre;
        found = true;
    }
    return span;
}

inline int PeakMagnitude(std::span<const int16_t> samples) {
    int peak = 0;
    for (int16_t x : samples)
        peak = std::max(peak, std::abs(int(x)));
    return peak;
}

} // namespace vemlo::test
