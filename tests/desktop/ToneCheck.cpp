// Reads a recording of the speaker demo and a beep (raw 16-bit little-endian
// PCM, 48 kHz, mono, as the sound server's recorder writes it), cuts it into
// the notes it holds, and checks them: the scale up (channel 2) and down (bit
// 1), each note about 250 ms long, within 2 Hz of its pitch and with no
// period off the others by more than its leeway (no gap, no click), then the
// host beep, 120 ms at 880 Hz. Prints what it found; exits 0 when all is right.
#include "machine/IntervalTimer.h"
#include "machine/SoundAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace vemlo;
using namespace vemlo::test;

namespace {

struct Note {
    double begin, end;
};

// Where the samples move: the mean step between samples over 5 ms windows,
// which the edges of a tone raise and the fading level of a stopped speaker
// does not; runs of at least 80 ms are notes.
std::vector<Note> FindNotes(const std::vector<int16_t>& samples) {
    constexpr size_t WINDOW = SOUND_RATE / 200;
    std::vector<double> activity;
    for (size_t at = 1; at + WINDOW <= samples.size(); at += WINDOW) {
        double sum = 0;
        for (size_t i = at; i < at + WINDOW; ++i)
            sum += std::abs(samples[i] - samples[i - 1]);
        activity.push_back(sum / WINDOW);
    }
    double most = 0;
    for (double a : activity)
        most = std::max(most, a);
    std::vector<Note> notes;
    size_t start = 0;
    bool in = false;
    for (size_t i = 0; i <= activity.size(); ++i) {
        const bool active = i < activity.size() && activity[i] > most * 0.05;
        if (active && !in) start = i;
        if (!active && in && (i - start) * WINDOW >= SOUND_RATE * 8 / 100)
            notes.push_back({double(start * WINDOW) / SOUND_RATE, double(i * WINDOW) / SOUND_RATE});
        in = active;
    }
    return notes;
}

// The longest and shortest period of the tone, from its rising crossings of
// its mean, less the median: a gap or an inserted stretch (an underrun, a
// click) shows as a period far off the others.
double PeriodSpread(std::span<const int16_t> samples) {
    double mean = 0;
    for (int16_t x : samples)
        mean += x;
    mean /= double(samples.size());
    std::vector<double> crossings, periods;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < mean && samples[i] >= mean)
            crossings.push_back(double(i - 1) +
                                (mean - samples[i - 1]) / (samples[i] - samples[i - 1]));
    }
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    if (periods.empty()) return 1e9;
    std::sort(periods.begin(), periods.end());
    const double median = periods[periods.size() / 2];
    return std::max(median - periods.front(), periods.back() - median);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemlo_tone_check RECORDING.raw\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    std::printf("%.2f s recorded\n", double(samples.size()) / SOUND_RATE);

    // Channel 2 and the beep keep their periods to a fraction of a sample.
    // The bit-1 notes are the guest's own port writes, timed by its polling
    // on a host that may hold the emulation thread up for a moment: a
    // millisecond's leeway, which a dropout of the stream still exceeds.
    struct Expected {
        double hz, seconds, spread;
    };
    std::vector<Expected> expected;
    const std::vector<int> scale = {4554, 4058, 3616, 3419, 3044, 2712, 2415, 2281};
    for (int divisor : scale)
        expected.push_back({double(TIMER_COUNTS_PER_SECOND) / divisor, 0.25, 3});
    for (auto divisor = scale.rbegin(); divisor != scale.rend(); ++divisor)
        expected.push_back({double(TIMER_COUNTS_PER_SECOND) / *divisor, 0.25, SOUND_RATE / 1000});
    expected.push_back({880, 0.12, 3});

    const std::vector<Note> notes = FindNotes(samples);
    bool right = notes.size() == expected.size();
    for (size_t i = 0; i < notes.size(); ++i) {
        const Note& note = notes[i];
        const double length = note.end - note.begin;
        const auto middle = Seconds(samples, note.begin + 0.02, note.end - 0.02);
        const double strongest = StrongestHz(middle, 150, 1000);
        const double spread = PeriodSpread(middle);
        bool ok = i < expected.size() && std::abs(strongest - expected[i].hz) <= 2 &&
                  std::abs(length - expected[i].seconds) <= 0.03 && spread <= expected[i].spread;
        std::printf("%.3f s: %.3f s at %7.2f Hz, periods within %.1f samples (expected %7.2f Hz "
                    "for %.2f s) %s\n",
                    note.begin, length, strongest, spread, i < expected.size() ? expected[i].hz : 0,
                    i < expected.size() ? expected[i].seconds : 0, ok ? "ok" : "WRONG");
        right = right && ok;
    }
    if (notes.size() != expected.size())
        std::printf("%zu notes, expected %zu\n", notes.size(), expected.size());
    return right ? 0 : 1;
}
