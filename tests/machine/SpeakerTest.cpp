// The speaker against a clock moved by hand: channel 2's square wave at its
// pitch and length, silence that costs nothing, the gate, one-bit pulses to a
// fraction of a sample, gap records between bursts, bad channel values, and
// the ring's own accounting.
#include "machine/MachineFixture.h"
#include "machine/SoundAnalysis.h"

namespace vemlo::test {
namespace {

class SpeakerTest : public MachineFixture {
  protected:
    void SetUp() override {
        machine.Pic.Init(machine.Ports);
        machine.Timer.Init(machine.Ports);
        speaker().Ring().Attach();
        speaker().Init();
    }
    vemlo::Speaker& speaker() { return machine.Speaker; }
    void Out(uint16_t port, uint8_t value) { machine.Ports.PortWrite(port, value); }
    void Channel2(uint8_t control, uint16_t count) {
        Out(0x43, control);
        Out(0x42, uint8_t(count));
        Out(0x42, uint8_t(count >> 8));
    }
    // Port 61h bits 0 and 1, as the keyboard's port hands them on.
    void Port61(uint8_t bits) {
        machine.Timer.SetTimer2Gate(bits & 1);
        speaker().SetData(bits & 2);
    }
    // Guest time goes on by us, rendered every 2 ms as the run loop would,
    // and the ring drained as a consumer would.
    void Advance(uint64_t us) {
        const uint64_t end = clock.NowUs() + us;
        while (clock.NowUs() < end) {
            clock.SetNowUs(std::min(end, clock.NowUs() + 2000));
            speaker().Render();
            Take();
        }
    }
    void Take() {
        std::array<int16_t, 1024> chunk;
        for (;;) {
            uint64_t gap = 0;
            const size_t n = speaker().Ring().Read(chunk, gap);
            if (n == 0 && gap == 0) return;
            heard.insert(heard.end(), chunk.begin(), chunk.begin() + n);
            heard.insert(heard.end(), gap, 0);
            gapRecords += gap != 0;
        }
    }
    // What was heard since the last drain, trailing silence included.
    std::vector<int16_t> Drain() {
        speaker().Finish();
        Take();
        return std::exchange(heard, {});
    }
    // The sum of the samples of a level-1 pulse of width samples, from its
    // start to end samples later: its area, less what the DC blocker has
    // taken back since its middle.
    static double PulseArea(double width, double end) {
        return BandLimitedSteps::AMPLITUDE * width *
               std::pow(double(BandLimitedSteps::DC_POLE), end - width / 2);
    }
    // Positions are kept to 1/PHASES of a sample.
    static constexpr double AREA_RESOLUTION =
        BandLimitedSteps::AMPLITUDE / BandLimitedSteps::PHASES;

    std::vector<int16_t> heard;
    unsigned gapRecords = 0;
};

TEST_F(SpeakerTest, ChannelTwoSquareWavePlaysItsPitchForItsGuestTime) {
    Channel2(0xB6, 2712);
    Port61(3);
    Advance(1'000'000);
    Port61(0);
    Advance(400'000);
    const std::vector<int16_t> samples = Drain();
    EXPECT_NEAR(double(samples.size()), 1.4 * SOUND_RATE, 2);
    EXPECT_NEAR(StrongestHz(Seconds(samples, 0.1, 0.9), 300, 600), 1193180.0 / 2712, 0.2);
    const ToneSpan tone = FindTone(samples, 440);
    EXPECT_NEAR(tone.begin, 0, 0.006);
    EXPECT_NEAR(tone.Length(), 1.0, 0.01);
    EXPECT_FALSE(speaker().Sounding()) << "a stopped tone rings out and stops rendering";
}

TEST_F(SpeakerTest, SilenceRendersNothing) {
    // Programming the channel and opening its gate with bit 1 clear changes
    // nothing that can be heard: no burst starts.
    Channel2(0xB6, 2712);
    Port61(1);
    Advance(100'000);
    Port61(0);
    EXPECT_FALSE(speaker().Sounding());
    EXPECT_EQ(speaker().UsUntilRender(), UINT64_MAX);
    EXPECT_EQ(speaker().Ring().Available(), 0u);
    // Without a consumer even a tone renders nothing.
    speaker().Ring().Detach();
    Port61(3);
    Advance(100'000);
    EXPECT_FALSE(speaker().Sounding());
    EXPECT_EQ(speaker().Ring().Available(), 0u);
}

TEST_F(SpeakerTest, GateOffHoldsTheChannelHighSoTheToneFadesToSilence) {
    Channel2(0xB6, 2712);
    Port61(3);
    Advance(300'000);
    Port61(2); // bit 1 stays on
    Advance(1'000'000);
    const std::vector<int16_t> samples = Drain();
    EXPECT_EQ(PeakMagnitude(Seconds(samples, 0.65, 1.3)), 0);
    EXPECT_LT(Amplitude(Seconds(samples, 0.35, 1.3), 440), 5);
    EXPECT_FALSE(speaker().Sounding());
}

// A pulse on bit 1 keeps its width to a fraction of a sample: before the DC
// blocker lets go of it, its samples add up to its width times the level.
TEST_F(SpeakerTest, BitOnePulsesKeepTheirWidth) {
    Port61(0);
    for (uint64_t widthUs : {7, 50, 101, 333}) {
        SCOPED_TRACE(widthUs);
        Drain();
        speaker().SetData(true);
        Advance(widthUs);
        speaker().SetData(false);
        Advance(2000);
        const std::vector<int16_t> samples = Drain();
        double area = 0;
        for (int16_t x : samples)
            area += x;
        const double width = widthUs * SOUND_RATE / 1e6;
        const double expected = PulseArea(width, width + 2000 * SOUND_RATE / 1e6);
        EXPECT_NEAR(area, expected, expected * 0.02 + AREA_RESOLUTION);
        Advance(500'000);
    }
}

TEST_F(SpeakerTest, BurstsAreSeparatedByGapRecordsOfTheSilentTime) {
    Port61(0);
    Advance(250'000);
    speaker().SetData(true);
    Advance(300'000); // rings out and stops within this
    ASSERT_FALSE(speaker().Sounding());
    Advance(700'000);
    speaker().SetData(false);
    Advance(300'000);
    // Before each burst, and after the last one up to the end.
    EXPECT_EQ(Drain().size(), size_t(1.55 * SOUND_RATE));
    EXPECT_EQ(gapRecords, 3u);
}

// What careless programs give channel 2: each renders sound or silence in
// bounds, for exactly its guest time, and the speaker settles afterwards.
TEST_F(SpeakerTest, BadChannelValuesGiveSoundOrSilence) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint8_t>> writes;
    };
    const std::vector<Case> cases = {
        {"count 0 is 65536", {{0x43, 0xB6}, {0x42, 0}, {0x42, 0}}},
        {"count 1", {{0x43, 0xB6}, {0x42, 1}, {0x42, 0}}},
        {"count 2, far above hearing", {{0x43, 0xB6}, {0x42, 2}, {0x42, 0}}},
        {"mode 0 mid-tone", {{0x43, 0xB0}, {0x42, 0x98}, {0x42, 0x0A}}},
        {"mode 2 mid-tone", {{0x43, 0xB4}, {0x42, 0x98}, {0x42, 0x0A}}},
        {"mode 4 mid-tone", {{0x43, 0xB8}, {0x42, 0x98}, {0x42, 0x0A}}},
        {"mode 1 mid-tone", {{0x43, 0xB2}, {0x42, 0x98}, {0x42, 0x0A}}},
        {"mode 5 mid-tone", {{0x43, 0xBA}, {0x42, 0x98}, {0x42, 0x0A}}},
        {"mode 7", {{0x43, 0xBE}, {0x42, 0x98}, {0x42, 0x0A}}},
        {"control word without a count", {{0x43, 0xB6}}},
        {"low byte alone", {{0x43, 0x96}, {0x42, 3}}},
        {"BCD count", {{0x43, 0xB7}, {0x42, 0x40}, {0x42, 0x04}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Channel2(0xB6, 2712);
        Port61(3);
        Advance(50'000);
        Drain();
        for (auto [port, value] : c.writes)
            Out(port, value);
        Port61(1); // gate retriggers modes 1 and 5
        Port61(3);
        Advance(200'000);
        const std::vector<int16_t> samples = Drain();
        EXPECT_NEAR(double(samples.size()), 0.2 * SOUND_RATE, 2);
        EXPECT_LT(PeakMagnitude(samples), 32767);
        Port61(0);
        Advance(500'000);
        EXPECT_FALSE(speaker().Sounding());
    }
}

// Mode 0 as a pulse-width trick: low for the count after it is written,
// then high until the next count.
TEST_F(SpeakerTest, ModeZeroIsLowForItsCountThenHigh) {
    Out(0x43, 0xB0);
    Port61(3);
    Advance(500'000);
    Drain();
    for (uint16_t count : {60, 600, 1200}) {
        SCOPED_TRACE(count);
        Channel2(0xB0, count); // low from here
        Advance(200);
        Advance(1800);
        double low = 0;
        for (int16_t x : Drain())
            low += x;
        // The output falls at the write and rises count counts later: the
        // area of the dip, against the level held before it.
        const double width = count * double(SOUND_RATE) / TIMER_COUNTS_PER_SECOND;
        const double expected = -PulseArea(width, 2000 * SOUND_RATE / 1e6);
        EXPECT_NEAR(low, expected, -expected * 0.02 + AREA_RESOLUTION);
        Advance(300'000);
        Drain();
    }
}

TEST(SoundRingTest, CountsOverflowAndHandsOutGapsWhole) {
    SoundRing ring;
    ring.Attach();
    std::vector<int16_t> samples(SoundRing::CAPACITY - 10, 5);
    ring.Write(samples);
    ring.WriteGap(70'000); // over 16 bits
    ring.Write(std::vector<int16_t>(20, 7));
    EXPECT_EQ(ring.Overflows(), 13u); // the ring took 7 of the 20
    std::array<int16_t, SoundRing::CAPACITY> out;
    uint64_t gap = 0;
    EXPECT_EQ(ring.Read(out, gap), samples.size());
    EXPECT_EQ(ring.Read(out, gap), 0u);
    EXPECT_EQ(gap, 70'000u);
    EXPECT_EQ(ring.Read(out, gap), 7u);
    EXPECT_EQ(out[0], 7);
    // A sample at the gap mark's value is kept one step above it.
    ring.Write(std::vector<int16_t>{INT16_MIN});
    EXPECT_EQ(ring.Read(out, gap), 1u);
    EXPECT_EQ(out[0], INT16_MIN + 1);
    ring.Write(std::vector<int16_t>(100, 1));
    EXPECT_EQ(ring.Trim(30), 70u);
    EXPECT_EQ(ring.Available(), 30u);
}

} // namespace
} // namespace vemlo::test
