// --audio on the whole machine: the sound guests run by the runner, with the
// translation tier and in the interpreter, and what the recording holds: a
// 440 Hz tone at its pitch for its guest time, silence once the gate is off,
// one-bit square and pulse waves, bad channel values that still leave the
// machine running, a minute's tone that never overflows the ring nor runs it
// dry, and the demo's scale.
#include "machine/SoundAnalysis.h"
#include "vemlo-run/HeadlessMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace vemlo::test {
namespace {

constexpr uint16_t EXIT_PORT = 0xF4;

struct Recording {
    RunResult result;
    std::vector<int16_t> samples;
};

// allowedDry: polls of the ring that may find it dry. A poll counts host time,
// so a host that stalls the emulation thread (heavy disk writeback on a busy
// machine) can cost one; a render cadence that is wrong costs dozens a second.
Recording Record(const std::string& program, bool interpretOnly = false, double seconds = 20,
                 uint16_t offset = 0, uint64_t allowedDry = 0) {
    const std::string wav = (std::filesystem::temp_directory_path() /
                             ("vemlo-audio-" + std::to_string(getpid()) + "-" + program + ".wav"))
                                .string();
    RunnerConfig config;
    config.Loads.push_back(
        {std::string(VEMLO_SOUND_GUEST_DIR) + "/" + program + ".bin", 0x1000, offset});
    config.ExitPort = EXIT_PORT;
    config.Seconds = seconds;
    config.AudioFile = wav;
    if (interpretOnly) config.SettingOverrides.push_back("Hardware/TranslateCode=0");
    Recording recording;
    {
        HeadlessMachine runner(config);
        std::string error;
        EXPECT_TRUE(runner.Assemble(error)) << error;
        recording.result = runner.Run();
    }
    EXPECT_EQ(recording.result.Outcome, RunOutcome::Shutdown) << recording.result.Error;
    EXPECT_EQ(recording.result.AudioOverflows, 0u);
    EXPECT_LE(recording.result.AudioDryRuns, allowedDry);
    recording.samples = ReadWav(wav);
    EXPECT_EQ(recording.samples.size(), recording.result.AudioSamples);
    std::filesystem::remove(wav);
    return recording;
}

TEST(RunnerAudioTest, ChannelTwoToneHasItsPitchAndGuestLength) {
    for (bool interpretOnly : {false, true}) {
        SCOPED_TRACE(interpretOnly ? "interpreter" : "translation tier");
        const Recording r = Record("tone_440", interpretOnly);
        const ToneSpan tone = FindTone(r.samples, 440);
        EXPECT_NEAR(tone.Length(), 1.0, 0.02);
        EXPECT_NEAR(StrongestHz(Seconds(r.samples, tone.begin, tone.end), 300, 600), 440, 2);
        // The recording runs from the machine's start to its shutdown.
        EXPECT_NEAR(double(r.samples.size()) / SOUND_RATE, r.result.HostSeconds, 0.05);
        // Stopped, the speaker falls silent.
        EXPECT_EQ(PeakMagnitude(Seconds(r.samples, tone.end + 0.3, tone.end + 0.45)), 0);
    }
}

TEST(RunnerAudioTest, GateOffMakesSilence) {
    const Recording r = Record("tone_gate_off");
    const ToneSpan tone = FindTone(r.samples, 440);
    EXPECT_NEAR(tone.Length(), 1.0, 0.02);
    EXPECT_LT(Amplitude(Seconds(r.samples, tone.end + 0.05, tone.end + 0.45), 440), 3);
    EXPECT_EQ(PeakMagnitude(Seconds(r.samples, tone.end + 0.3, tone.end + 0.45)), 0);
}

// Bit 1 toggled with the gate off: a 1 kHz square wave has odd harmonics only
// (the third a third of the fundamental); high a quarter of each period, the
// second harmonic is sin(pi/2) / (2 sin(pi/4)) = 0.71 of the fundamental.
TEST(RunnerAudioTest, BitOneTogglingGivesItsWaveform) {
    struct Case {
        const char* program;
        double second, third; // harmonics against the fundamental
    };
    for (const Case& c : {Case{"onebit_1khz", 0, 1.0 / 3}, Case{"onebit_pulse", 0.707, 0.333}}) {
        SCOPED_TRACE(c.program);
        const Recording r = Record(c.program);
        const ToneSpan tone = FindTone(r.samples, 1000);
        EXPECT_NEAR(tone.Length(), 0.5, 0.01);
        const auto middle = Seconds(r.samples, tone.begin + 0.05, tone.end - 0.05);
        EXPECT_NEAR(StrongestHz(middle, 900, 1100), 1000, 2);
        const double first = Amplitude(middle, 1000);
        EXPECT_NEAR(Amplitude(middle, 2000) / first, c.second, 0.03);
        EXPECT_NEAR(Amplitude(middle, 3000) / first, c.third, 0.03);
    }
}

TEST(RunnerAudioTest, BadChannelValuesKeepTheMachineRunning) {
    const Recording r = Record("badvalues");
    // 14 steps of 200 ms, then 500 ms of the tone that must still play.
    const ToneSpan tone = FindTone(Seconds(r.samples, 2.7, 3.6), 440);
    EXPECT_NEAR(tone.begin, 0.1, 0.03);
    EXPECT_NEAR(tone.Length(), 0.5, 0.02);
}

TEST(RunnerAudioTest, AMinuteOfToneNeverOverflowsNorRunsDry) {
    // The guest halts between its timer ticks: the speaker is rendered from
    // the idle waits, which it shortens while it sounds.
    const Recording r = Record("tone_60s", false, 90, 0, 2);
    const ToneSpan tone = FindTone(r.samples, 440);
    EXPECT_NEAR(tone.Length(), 60, 0.2);
    for (double at = tone.begin + 0.5; at < tone.end - 1; at += 5)
        EXPECT_GT(Amplitude(Seconds(r.samples, at, at + 0.5), 440), 5000) << "at " << at << " s";
}

TEST(RunnerAudioTest, SpeakerDemoPlaysItsScaleBothWays) {
    const Recording r = Record("speaker_test", false, 20, 0x100);
    // Eight notes of 280 ms up on channel 2, then down on bit 1.
    constexpr double NOTE = 0.28;
    const double c4 = 1193180.0 / 4554, c5 = 1193180.0 / 2281;
    EXPECT_NEAR(StrongestHz(Seconds(r.samples, 0.05, 0.2), 200, 600), c4, 2);
    EXPECT_NEAR(StrongestHz(Seconds(r.samples, 7 * NOTE + 0.05, 7 * NOTE + 0.2), 200, 600), c5, 2);
    EXPECT_NEAR(StrongestHz(Seconds(r.samples, 8 * NOTE + 0.05, 8 * NOTE + 0.2), 200, 600), c5, 2);
    EXPECT_NEAR(StrongestHz(Seconds(r.samples, 15 * NOTE + 0.05, 15 * NOTE + 0.2), 200, 600), c4,
                2);
}

} // namespace
} // namespace vemlo::test
