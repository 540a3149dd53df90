#include "machine/IntervalTimer.h"

#include "cpu/WordBytes.h"
#include "host/Clock.h"
#include "machine/InterruptController.h"

#include <algorithm>

namespace vemlo {

namespace {

constexpr uint16_t FIRST_PORT = 0x40;
constexpr uint16_t CONTROL_PORT = 0x43;
constexpr uint8_t ACCESS_LOW = 1;
constexpr uint8_t ACCESS_HIGH = 2;
constexpr uint8_t STATUS_LATCHED = 4;

// A host stall owes at most this many counts' worth of periods: enough to
// catch up a few seconds lost to a loaded host, not hours of a suspended one.
constexpr uint64_t MAX_OWED_COUNTS = 5ull * TIMER_COUNTS_PER_SECOND;

// Counts elapsed since reference; a clock set back (only by hand) is no time.
int64_t TicksSince(uint64_t reference, uint64_t now) {
    return now > reference ? int64_t(now - reference) : 0;
}

uint16_t ToBcd(uint32_t value) {
    value %= 10000;
    return uint16_t((value / 1000) << 12 | (value / 100 % 10) << 8 | (value / 10 % 10) << 4 |
                    value % 10);
}

uint32_t FromBcd(uint16_t digits) {
    return (digits >> 12 & 0xF) % 10 * 1000 + (digits >> 8 & 0xF) % 10 * 100 +
           (digits >> 4 & 0xF) % 10 * 10 + (digits & 0xF) % 10;
}

} // namespace

uint64_t IntervalTimer::NowCounts() const {
    uint64_t us = clock_.NowUs();
    return us / 1000000 * TIMER_COUNTS_PER_SECOND +
           us % 1000000 * TIMER_COUNTS_PER_SECOND / 1000000;
}

void IntervalTimer::Init(IoPortBus& bus) {
    channels_ = {};
    owedIrq0_ = 0;
    channels_[0].referenceTime = NowCounts();
    channels_[0].gate = true;
    Program(0, 0x34, 65536); // low then high byte, mode 2
    Program(1, 0x56, 18);    // low byte only, mode 3
    Program(2, 0xB6, 65536); // low then high byte, mode 3
    bus.Register(*this, "interval timer", FIRST_PORT, CONTROL_PORT);
    // The guest has taken one owed IRQ 0: offer the next one.
    pic_.RegisterIrqEnd(
        [this](int) {
            if (channels_[0].Mode() == 2 || channels_[0].Mode() == 3) UpdateTimer();
        },
        0);
}

void IntervalTimer::Program(int channel, uint8_t control, uint32_t count) {
    WriteControl(uint8_t(channel << 6 | control));
    Channel& c = channels_[channel];
    c.count = int32_t(count);
    c.reload = count;
    c.newCount = true;
}

void IntervalTimer::UpdateTimer() {
    MachineLockGuard guard(pic_.Lock());
    uint64_t now = NowCounts();
    for (Channel& channel : channels_) {
        if (channel.gate) UpdateChannel(channel, now);
    }
    const uint8_t mode = channels_[0].Mode();
    if (mode == 2 || mode == 3)
        RaiseOwedIrq0();
    else if (channels_[0].output)
        pic_.RaiseIrq(0);
}

// One owed IRQ 0 at a time: a request already standing would swallow a second.
void IntervalTimer::RaiseOwedIrq0() {
    if (owedIrq0_ == 0 || (pic_.Irr() & 1)) return;
    --owedIrq0_;
    pic_.RaiseIrq(0);
}

uint64_t IntervalTimer::UsUntilNextIrq0() {
    MachineLockGuard guard(pic_.Lock());
    const Channel& ch = channels_[0];
    const uint8_t mode = ch.Mode();
    // A request still standing (masked, or not yet taken) is what the guest
    // waits for; only taking it or a new period can change that.
    if ((mode != 2 && mode != 3) || (pic_.Irr() & 1)) return UINT64_MAX;
    if (owedIrq0_ != 0 || ch.newCount) return 0;
    int64_t left = int64_t(ch.reload) - TicksSince(ch.referenceTime, NowCounts());
    if (left <= 0) return 0;
    return (uint64_t(left) * 1000000 + TIMER_COUNTS_PER_SECOND - 1) / TIMER_COUNTS_PER_SECOND;
}

// Modes 2 and 3 repeat: every whole period since the reference moves the
// reference on by exactly one period, so the remainder carries into the next
// period, and on channel 0 it owes one IRQ 0 (the output's rising edge).
void IntervalTimer::UpdatePeriodic(Channel& ch, uint64_t now) {
    if (ch.newCount) {
        ch.referenceTime = now;
        ch.newCount = false;
    }
    uint64_t elapsed = uint64_t(TicksSince(ch.referenceTime, now));
    const bool ended = elapsed >= ch.reload;
    if (ended) {
        uint64_t periods = elapsed / ch.reload;
        ch.referenceTime += periods * ch.reload;
        elapsed -= periods * ch.reload;
        if (&ch == &channels_[0]) {
            uint64_t cap = std::max<uint64_t>(1, MAX_OWED_COUNTS / ch.reload);
            owedIrq0_ = uint32_t(std::min<uint64_t>(owedIrq0_ + periods, cap));
        }
    }
    ch.count = int32_t(ch.reload - elapsed);
    // Mode 3 is high for the first half of the period. Mode 2 shows its
    // period end as a high output at the update that sees it.
    ch.output = ch.Mode() == 2 ? ended || ch.count <= 1 : elapsed < (ch.reload + 1) / 2;
}

void IntervalTimer::UpdateChannel(Channel& ch, uint64_t now) {
    auto restart = [&] {
        ch.referenceTime = now;
        ch.count = int32_t(ch.reload);
        ch.newCount = false;
    };
    auto elapsed = [&] { return int64_t(ch.reload) - TicksSince(ch.referenceTime, now); };
    // One count down to zero with the output at `running` until it ends.
    auto countDownOnce = [&](uint8_t running) {
        ch.output = running;
        if (ch.count > 0) {
            int64_t c = elapsed();
            ch.count = int32_t(c > 0 ? c : 0);
            if (c <= 0) ch.output = running ^ 1;
        }
    };

    switch (ch.Mode()) {
    case 0: {
        if (ch.newCount) restart();
        int64_t c = elapsed();
        ch.count = int32_t(c > 0 ? c : 0);
        if (c <= 0) {
            ch.output = 1;
            int64_t wrap = ch.Bcd() ? 9999 : 65535;
            if (c < 0) c = (c % wrap + wrap) % wrap;
            ch.count = int32_t(c);
            ch.referenceTime = now;
            ch.reload = uint32_t(c);
        }
        break;
    }
    case 1:
        countDownOnce(0);
        break;
    case 2:
    case 3:
        UpdatePeriodic(ch, now);
        break;
    case 4:
        if (ch.newCount) {
            ch.output = 1;
            restart();
        } else {
            countDownOnce(1);
        }
        break;
    default:
        countDownOnce(1);
        break; // modes 5, 6, 7
    }
}

void IntervalTimer::SetTimer2Gate(bool level) {
    MachineLockGuard guard(pic_.Lock());
    Channel& ch = channels_[2];
    uint8_t mode = ch.Mode();
    bool restartsOnRise = mode == 1 || mode == 2 || mode >= 5;
    if (level && !ch.gate && restartsOnRise) {
        ch.count = int32_t(ch.reload);
        ch.referenceTime = NowCounts();
    }
    if (level) {
        ch.gate = true;
        UpdateTimer();
    } else if (ch.gate) {
        UpdateTimer();
        ch.gate = false;
        // A low gate holds a rate generator's output high. Set after the last
        // update, which would otherwise pull it low again at once.
        if (mode == 2) ch.output = 1;
    }
    NoteChange(ch);
}

void IntervalTimer::NoteChange(const Channel& ch) {
    if (&ch == &channels_[2] && listener_) listener_->Channel2Changed();
}

Channel2Wave IntervalTimer::DescribeChannel2() {
    MachineLockGuard guard(pic_.Lock());
    Channel& ch = channels_[2];
    const uint8_t mode = ch.Mode();
    if (!ch.gate) return Channel2Wave::Constant(mode == 2 || mode == 3 || ch.output);
    // Brought up to date first, so that a count just written counts from now.
    UpdateChannel(ch, NowCounts());
    const uint64_t end = ch.referenceTime + ch.reload;
    switch (mode) {
    case 0: // low until the count ends, then high until the next count
        return ch.output ? Channel2Wave::Constant(true) : Channel2Wave::Change(false, end, 0);
    case 1: // low, high for one count as the count ends
        return ch.count > 0 ? Channel2Wave::Change(false, end, 1) : Channel2Wave::Constant(false);
    case 2: // high for the last count of each period
        return Channel2Wave::Square(ch.referenceTime, ch.reload, ch.reload - 1, ch.reload);
    case 3: // high for the first half of each period
        return Channel2Wave::Square(ch.referenceTime, ch.reload, 0, (ch.reload + 1) / 2);
    default: // 4 to 7: high, low for one count as the count ends
        return ch.count > 0 ? Channel2Wave::Change(true, end, 1) : Channel2Wave::Constant(true);
    }
}

uint16_t IntervalTimer::VisibleCount(const Channel& ch) const {
    return ch.Bcd() ? ToBcd(uint32_t(ch.count < 0 ? 0 : ch.count)) : uint16_t(ch.count);
}

void IntervalTimer::WriteControl(uint8_t value) {
    int select = value >> 6;
    if (select == 3) { // read-back
        for (int n = 0; n < 3; ++n) {
            if (!(value & (2 << n))) continue;
            Channel& ch = channels_[n];
            if (!(value & 0x20) && !ch.latched) {
                UpdateTimer();
                ch.latchedValue = VisibleCount(ch);
                ch.latched = true;
                ch.readState |= ch.AccessMode();
            }
            if (!(value & 0x10) && !ch.statusLatched) {
                ch.latchedStatus = ch.control;
                ch.statusLatched = true;
                ch.readState |= STATUS_LATCHED;
            }
        }
        return;
    }
    Channel& ch = channels_[select];
    if ((value & 0x30) == 0) { // counter latch
        if (!ch.latched) {
            UpdateTimer();
            ch.latchedValue = VisibleCount(ch);
            ch.latched = true;
            ch.readState |= ch.AccessMode();
        }
        return;
    }
    // A new mode resets the channel's byte sequencing: reads follow the new
    // access mode alone, with no latch left over from the old one.
    ch.output = 0;
    ch.latched = false;
    ch.statusLatched = false;
    ch.control = value & 0x3F;
    ch.readState = ch.AccessMode();
    ch.writeState = ch.AccessMode();
    NoteChange(ch);
}

void IntervalTimer::WriteCount(Channel& ch, uint8_t value) {
    if (ch.writeState & ACCESS_LOW) {
        SetLowByte(ch.pendingCount, value);
        ch.writeState &= uint8_t(~ACCESS_LOW);
    } else if (ch.writeState & ACCESS_HIGH) {
        SetHighByte(ch.pendingCount, value);
        ch.writeState &= uint8_t(~ACCESS_HIGH);
    }
    if (ch.writeState != 0) return;
    uint32_t reload = ch.Bcd() ? FromBcd(ch.pendingCount) : ch.pendingCount;
    ch.reload = reload != 0 ? reload : (ch.Bcd() ? 10000 : 65536);
    ch.pendingCount = 0;
    ch.output = 0;
    ch.newCount = true;
    ch.writeState = ch.AccessMode();
    NoteChange(ch);
}

uint8_t IntervalTimer::ReadCount(Channel& ch) {
    uint8_t result = 0;
    if (ch.readState & STATUS_LATCHED) {
        result = ch.latchedStatus;
        ch.readState &= uint8_t(~STATUS_LATCHED);
        ch.statusLatched = false;
    } else if (ch.readState & (ACCESS_LOW | ACCESS_HIGH)) {
        if (!ch.latched) UpdateTimer();
        uint16_t value = ch.latched ? ch.latchedValue : VisibleCount(ch);
        if (ch.readState & ACCESS_LOW) {
            result = LowByte(value);
            ch.readState &= uint8_t(~ACCESS_LOW);
        } else {
            result = HighByte(value);
            ch.readState &= uint8_t(~ACCESS_HIGH);
        }
    }
    if (ch.readState == 0) {
        ch.latched = false;
        ch.readState = ch.AccessMode();
    }
    return result;
}

uint8_t IntervalTimer::PortRead(uint16_t port) {
    MachineLockGuard guard(pic_.Lock());
    if (port < FIRST_PORT || port >= CONTROL_PORT) return 0;
    return ReadCount(channels_[port - FIRST_PORT]);
}

void IntervalTimer::PortWrite(uint16_t port, uint8_t value) {
    MachineLockGuard guard(pic_.Lock());
    if (port == CONTROL_PORT)
        WriteControl(value);
    else if (port >= FIRST_PORT && port < CONTROL_PORT)
        WriteCount(channels_[port - FIRST_PORT], value);
}

IntervalTimer::Record IntervalTimer::Save() const {
    MachineLockGuard guard(pic_.Lock());
    const uint64_t now = NowCounts();
    Record record{channels_, owedIrq0_};
    for (Channel& channel : record.channels)
        channel.referenceTime = uint64_t(TicksSince(channel.referenceTime, now));
    return record;
}

void IntervalTimer::Restore(const Record& record) {
    MachineLockGuard guard(pic_.Lock());
    const uint64_t now = NowCounts();
    channels_ = record.channels;
    owedIrq0_ = record.owedIrq0;
    // A clock that started less than the age ago has the reference at its start.
    for (Channel& channel : channels_)
        channel.referenceTime = now > channel.referenceTime ? now - channel.referenceTime : 0;
    NoteChange(channels_[2]); // the speaker follows channel 2 from here
}

} // namespace vemlo
