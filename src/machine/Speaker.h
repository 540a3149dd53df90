// The PC speaker: timer channel 2's output ANDed with port 61h bit 1 (the
// channel's gate, bit 0, is the timer's), or bit 1 alone toggled by the guest.
// The speaker keeps the wave the timer describes and renders it, from the
// timer's own time line, into band-limited samples in its SoundRing.
//
// Nothing happens per instruction or per sample while the speaker is silent:
// a change of its input that leaves the level where it is costs one look, and
// the run loop asks it to render only while it sounds (Sounding), about every
// RENDER_INTERVAL_US of guest time. It sounds from the first change of level
// until the output has rung out and faded; then it writes nothing until the
// next change, which starts a new burst behind a gap record (see SoundRing).
// Emulation thread; the port writes under the MachineLock.
#pragma once

#include "machine/BandLimitedSteps.h"
#include "machine/Channel2Wave.h"
#include "machine/IntervalTimer.h"
#include "machine/SoundRing.h"

#include <cstdint>
#include <vector>

namespace vemlo {

// A port write reaches the host within this much guest time plus what the
// consumer holds.
inline constexpr uint64_t RENDER_INTERVAL_US = 3000;

class Speaker final : public Channel2Listener {
  public:
    explicit Speaker(IntervalTimer& timer);

    // Hardware initialisation: bit 1 clear. A sounding output rings out.
    void Init();
    // Port 61h bit 1.
    void SetData(bool high);
    void Channel2Changed() override;

    bool Sounding() const { return sounding_; }
    // Renders everything up to now.
    void Render();
    // Until the next render falls due; UINT64_MAX while silent.
    uint64_t UsUntilRender() const;
    // The run is over: samples (or a gap record) up to now, so that a
    // recording ends at the machine's last moment. Emulation thread stopped.
    void Finish();

    SoundRing& Ring() { return ring_; }
    bool Data() const { return data_; }

  private:
    // The level the speaker's cone follows at t, from the wave and bit 1;
    // a channel too fast to hear plays as its average.
    float LevelAt(uint64_t t) const;
    // Counts to the sample position (1/PHASES samples) on the ring's time line.
    static uint64_t Position(uint64_t counts);
    // The input changed at now: render what came before, then follow it.
    void Follow(const Channel2Wave& wave, bool data);
    void RenderTo(uint64_t now);
    void Emit(uint64_t end);

    IntervalTimer& timer_;
    SoundRing ring_;
    BandLimitedSteps steps_;
    Channel2Wave wave_;
    bool data_ = false;
    bool sounding_ = false;
    bool started_ = false;    // the ring's time line has its origin
    uint64_t renderedTo_ = 0; // timer counts
    std::vector<int16_t> chunk_;
};

} // namespace vemlo
