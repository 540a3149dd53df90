// An 8253/8254-style interval timer on ports 40h-43h. Nothing counts per
// instruction: a channel's count is computed from guest microseconds (the
// machine's GuestClock) at 1 193 180 counts per second whenever the channel
// is looked at (every batch end, every port access and every end of IRQ 0).
// Channel 0 drives IRQ 0, channel 1 is only programmed, channel 2 feeds the
// speaker and is gated by port 61h bit 0.
#pragma once

#include "machine/Channel2Wave.h"
#include "machine/IoPortBus.h"

#include <array>
#include <cstdint>

namespace vemlo {

class Clock;
class InterruptController;

inline constexpr uint32_t TIMER_COUNTS_PER_SECOND = 1193180;

// Told of every change of channel 2: a control word, a complete count, its gate.
class Channel2Listener {
  public:
    virtual void Channel2Changed() = 0;

  protected:
    ~Channel2Listener() = default;
};

class IntervalTimer final : public PortDevice {
  public:
    IntervalTimer(const Clock& clock, InterruptController& pic) : clock_(clock), pic_(pic) {}

    // Programs the channels as the BIOS leaves them and takes ports 40h-43h.
    void Init(IoPortBus& bus);
    // Brings every gated channel up to date. In modes 2 and 3 channel 0 owes
    // one IRQ 0 per period that has ended, raised one at a time as the guest
    // takes them; in the other modes IRQ 0 is raised while its output is high.
    void UpdateTimer();
    // How long until channel 0 raises its next IRQ 0 (0 when it can now), so
    // that an idle machine can wake for it; UINT64_MAX when it never will or
    // while IRQ 0 is still requested.
    uint64_t UsUntilNextIrq0();
    // Port 61h bit 0.
    void SetTimer2Gate(bool level);
    // Read through port 62h.
    uint8_t Channel2Output() const { return channels_[2].output; }
    // Channel 2's output from now until its next change, as the update rules
    // give it over time; a low gate holds the periodic modes high.
    Channel2Wave DescribeChannel2();
    void SetChannel2Listener(Channel2Listener* listener) { listener_ = listener; }
    // The timer's time line: counts since the clock's start.
    uint64_t NowCounts() const;

    uint8_t PortRead(uint16_t port) override;
    void PortWrite(uint16_t port, uint8_t value) override;

    // Observers for tests.
    uint32_t Reload(int channel) const { return channels_[channel].reload; }
    int32_t Count(int channel) const { return channels_[channel].count; }
    uint8_t Mode(int channel) const { return (channels_[channel].control >> 1) & 7; }
    uint8_t Output(int channel) const { return channels_[channel].output; }
    uint32_t OwedIrq0() const { return owedIrq0_; }

    // One channel's registers. In a saved record referenceTime is the age
    // of the reference (counts before the save), so that a load in another
    // process, whose clock started elsewhere, keeps the phase.
    struct Channel {
        uint8_t control = 0;
        uint32_t reload = 0;
        int32_t count = 0;
        // The timer count (counts since the clock's start) at which count
        // equalled reload; kept in counts so no fraction of a period is lost.
        uint64_t referenceTime = 0;
        bool newCount = false;
        uint8_t output = 0;
        bool gate = false;
        uint16_t pendingCount = 0;
        uint8_t writeState = 0;
        uint8_t readState = 0;
        bool latched = false;
        uint16_t latchedValue = 0;
        bool statusLatched = false;
        uint8_t latchedStatus = 0;

        uint8_t AccessMode() const { return (control >> 4) & 3; }
        uint8_t Mode() const { return (control >> 1) & 7; }
        bool Bcd() const { return control & 1; }
    };

    struct Record {
        std::array<Channel, 3> channels{};
        uint32_t owedIrq0 = 0;
    };
    Record Save() const;
    void Restore(const Record& record);

  private:
    void UpdateChannel(Channel& channel, uint64_t now);
    void UpdatePeriodic(Channel& channel, uint64_t now);
    void RaiseOwedIrq0();
    void WriteControl(uint8_t value);
    void WriteCount(Channel& channel, uint8_t value);
    uint8_t ReadCount(Channel& channel);
    uint16_t VisibleCount(const Channel& channel) const;
    void Program(int channel, uint8_t control, uint32_t count);
    void NoteChange(const Channel& channel);

    const Clock& clock_;
    InterruptController& pic_;
    std::array<Channel, 3> channels_{};
    uint32_t owedIrq0_ = 0;
    Channel2Listener* listener_ = nullptr;
};

template <class Io> void Transfer(Io& io, IntervalTimer::Channel& c) {
    io.Value(c.control);
    io.Within(c.reload, uint32_t(0), uint32_t(65536));
    // The repeating modes divide by the reload.
    if constexpr (Io::READING) {
        if (c.reload == 0 && (c.Mode() == 2 || c.Mode() == 3)) io.Fail("a timer period of 0");
    }
    io.Within(c.count, int32_t(0), int32_t(65536));
    io.Value(c.referenceTime);
    io.Value(c.newCount);
    io.Below(c.output, uint8_t(2));
    io.Value(c.gate);
    io.Value(c.pendingCount);
    io.Below(c.writeState, uint8_t(4));
    io.Below(c.readState, uint8_t(8));
    io.Value(c.latched);
    io.Value(c.latchedValue);
    io.Value(c.statusLatched);
    io.Value(c.latchedStatus);
}

template <class Io> void Transfer(Io& io, IntervalTimer::Record& r) {
    for (IntervalTimer::Channel& channel : r.channels)
        Transfer(io, channel);
    io.Value(r.owedIrq0);
}

} // namespace vemlo
