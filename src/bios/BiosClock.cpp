// The guest clock: the BIOS tick count and INT 1Ah follow the machine's
// guest clock (the host's local time, less the machine's pauses, moved by
// whatever date and time the guest has set through INT 1Ah). Between resynchronisations the count
// advances with host time, and a resynchronisation sets it from the local time, both at the PC's
// rate of 1 573 040 ticks a day (1 193 180 / 65536 a second), the rate DOS converts ticks at: with
// one rate for both the count never steps back, and the time DOS shows is the host's to within a
// tick.
#include "bios/Bios.h"

#include "host/Clock.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vemlo {

namespace {

constexpr uint32_t RESYNC_INTERVAL_MS = 600000;
// The count of a whole day, never shown: a PC's count reads 0 again there.
// Reaching it, only a resynchronisation starts the new day.
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
constexpr uint64_t MS_PER_DAY = 86400000;

uint32_t TicksOf(uint32_t msSinceMidnight) {
    return uint32_t(uint64_t(msSinceMidnight) * TICKS_PER_DAY / MS_PER_DAY);
}
constexpr std::array<uint16_t, 12> MONTH_DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint16_t DayOfYear(const CalendarTime& time) {
    uint16_t day = uint16_t(time.day);
    for (int month = 1; month < time.month && month <= 12; ++month)
        day += MONTH_DAYS[month - 1];
    if (time.month > 2 && IsLeapYear(time.year)) ++day;
    return day;
}

uint8_t Bcd(int value) {
    return uint8_t((value / 10 % 10) << 4 | value % 10);
}

// A BCD byte's value, or -1 when a digit is not decimal.
int FromBcd(uint8_t value) {
    if ((value >> 4) > 9 || (value & 0xF) > 9) return -1;
    return (value >> 4) * 10 + (value & 0xF);
}

int DaysInMonth(int year, int month) {
    return month == 2 && IsLeapYear(year) ? 29 : MONTH_DAYS[month - 1];
}

// The guest's calendar with the time of day replaced, or nothing when the
// time is not one.
std::optional<CalendarTime> WithTime(CalendarTime time, int hour, int minute, int second,
                                     int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.millisecond = millisecond;
    return time;
}

uint32_t ReadTicks(const Machine& machine) {
    const uint8_t* memory = machine.Memory.Base();
    return ReadBiosWord(memory, BDA_TICK_COUNT) | uint32_t(ReadBiosWord(memory, BDA_TICK_COUNT + 2))
                                                      << 16;
}

void WriteTicks(Machine& machine, uint32_t ticks) {
    WriteBiosWord(machine.Memory.Base(), BDA_TICK_COUNT, uint16_t(ticks));
    WriteBiosWord(machine.Memory.Base(), BDA_TICK_COUNT + 2, uint16_t(ticks >> 16));
}

} // namespace

// Host times are saved as ages, so that in another process, whose clock
// counts from elsewhere, the next tick follows as it would have.
struct ClockRecord {
    uint32_t msSinceMidnight = 0;
    bool resyncPending = false; // LastTickTime 0
    uint32_t sinceLastTick = 0;
    uint32_t sinceLastResync = 0;
    uint16_t dayOfYear = 0;
    bool upperMemoryGranted = false;
};

template <class Io> void Transfer(Io& io, ClockRecord& r) {
    io.Value(r.msSinceMidnight);
    io.Value(r.resyncPending);
    io.Value(r.sinceLastTick);
    io.Value(r.sinceLastResync);
    io.Within(r.dayOfYear, uint16_t(0), uint16_t(366));
    io.Value(r.upperMemoryGranted);
}

void Bios::AddClockSection() {
    machine_.States.AddRecord<ClockRecord>(
        "CLK ",
        [this] {
            MachineLockGuard guard(machine_.Lock);
            const uint32_t now = ClockNow();
            return ClockRecord{clock_.MsSinceMidnight,    clock_.LastTickTime == 0,
                               now - clock_.LastTickTime, now - clock_.LastResyncTime,
                               clock_.DayOfYear,          upperMemoryGranted_};
        },
        [this](const ClockRecord& r) {
            MachineLockGuard guard(machine_.Lock);
            const uint32_t now = ClockNow();
            clock_.MsSinceMidnight = r.msSinceMidnight;
            clock_.LastTickTime = r.resyncPending ? 0 : std::max(now - r.sinceLastTick, 1u);
            clock_.LastResyncTime = now - r.sinceLastResync;
            clock_.DayOfYear = r.dayOfYear;
            upperMemoryGranted_ = r.upperMemoryGranted;
        });
}

// The host's time of now, not the last batch end: a resynchronisation on
// resume or restart happens long after the last batch end, and counting from
// that stale time would put the clock ahead by the whole pause.
uint32_t Bios::ClockNow() const {
    return machine_.NowMs();
}

void Bios::RequestClockResync(Machine&) {
    // From the user-interface thread, while the guest may be running: the
    // count in guest memory is the guest's, so the emulation thread rewrites
    // it at its next timer tick.
    MachineLockGuard guard(machine_.Lock);
    clock_.LastTickTime = 0;
}

void Bios::ResyncClock() {
    MachineLockGuard guard(machine_.Lock);
    uint32_t now = ClockNow();
    clock_.LastTickTime = now;
    CalendarTime local = machine_.Time.LocalTime();
    uint32_t seconds = uint32_t(local.hour * 3600 + local.minute * 60 + local.second);
    clock_.MsSinceMidnight = seconds * 1000 + uint32_t(local.millisecond);
    WriteTicks(machine_, TicksOf(clock_.MsSinceMidnight));

    uint16_t today = DayOfYear(local);
    if (clock_.DayOfYear == 0 || clock_.DayOfYear == today) {
        clock_.DayOfYear = today;
        clock_.LastResyncTime = now;
        return;
    }
    uint8_t* memory = machine_.Memory.Base();
    // The last day change has not been read yet: count this one later.
    if (ReadBiosByte(memory, BDA_MIDNIGHT_FLAG) != 0) return;
    WriteBiosByte(memory, BDA_MIDNIGHT_FLAG, 1);
    WriteBiosByte(memory, BDA_DAY_COUNTER, uint8_t(ReadBiosByte(memory, BDA_DAY_COUNTER) + 1));
    ++clock_.DayOfYear;
    if (clock_.DayOfYear > (IsLeapYear(local.year) ? 366 : 365)) clock_.DayOfYear = 1;
}

void Bios::TimerTickService(CpuState&) {
    MachineLockGuard guard(machine_.Lock);
    if (clock_.LastTickTime == 0) {
        ResyncClock();
        return;
    }
    uint32_t now = ClockNow();
    clock_.MsSinceMidnight += now - clock_.LastTickTime;
    uint32_t ticks = TicksOf(clock_.MsSinceMidnight);
    if (now - clock_.LastResyncTime < RESYNC_INTERVAL_MS && ticks < TICKS_PER_DAY) {
        WriteTicks(machine_, ticks);
        clock_.LastTickTime = now;
        return;
    }
    ResyncClock();
}

// Sets the guest's clock (never the host's) and the tick count from it. A new
// date is today from now on, not a day that has passed.
void Bios::SetGuestTime(const CalendarTime& time, bool newDate) {
    machine_.Time.SetLocalTime(time);
    if (newDate) clock_.DayOfYear = 0;
    ResyncClock();
}

void Bios::TimeOfDayService(CpuState& cpu) {
    const CalendarTime local = machine_.Time.LocalTime();
    std::optional<CalendarTime> set;
    bool newDate = false;
    switch (cpu.AH()) {
    case 0x00: {
        ResyncClock();
        uint32_t ticks = ReadTicks(machine_);
        cpu.CX = uint16_t(ticks >> 16);
        cpu.DX = uint16_t(ticks);
        cpu.AL() = ReadBiosByte(machine_.Memory.Base(), BDA_MIDNIGHT_FLAG);
        WriteBiosByte(machine_.Memory.Base(), BDA_MIDNIGHT_FLAG, 0);
        cpu.CF = 0;
        break;
    }
    case 0x01: {
        // The time of day the count stands for, rounded up so that the count
        // read back is the one set.
        const uint64_t ticks = uint64_t(cpu.CX) << 16 | cpu.DX;
        if (ticks >= TICKS_PER_DAY) break;
        const uint64_t ms = (ticks * MS_PER_DAY + TICKS_PER_DAY - 1) / TICKS_PER_DAY;
        set = WithTime(local, int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                       int(ms % 1000));
        WriteBiosByte(machine_.Memory.Base(), BDA_MIDNIGHT_FLAG, 0);
        break;
    }
    case 0x03:
        set = WithTime(local, FromBcd(cpu.CH()), FromBcd(cpu.CL()), FromBcd(cpu.DH()), 0);
        break;
    case 0x02:
        cpu.CH() = Bcd(local.hour);
        cpu.CL() = Bcd(local.minute);
        cpu.DH() = Bcd(local.second);
        cpu.DL() = 0;
        cpu.CF = 0;
        break;
    case 0x04:
        cpu.CH() = Bcd(local.year / 100);
        cpu.CL() = Bcd(local.year % 100);
        cpu.DH() = Bcd(local.month);
        cpu.DL() = Bcd(local.day);
        cpu.CF = 0;
        break;
    case 0x05: {
        const int century = FromBcd(cpu.CH()), year = FromBcd(cpu.CL());
        const int month = FromBcd(cpu.DH()), day = FromBcd(cpu.DL());
        if (century < 0 || year < 0 || month < 1 || month > 12 || day < 1 ||
            day > DaysInMonth(century * 100 + year, month))
            break;
        CalendarTime date = local;
        date.year = century * 100 + year;
        date.month = month;
        date.day = day;
        set = date;
        newDate = true;
        break;
    }
    default:
        cpu.CF = 1;
        break;
    }
    if (cpu.AH() == 0x01 || cpu.AH() == 0x03 || cpu.AH() == 0x05) {
        cpu.CF = set ? 0 : 1;
        if (set) SetGuestTime(*set, newDate);
    }
}

} // namespace vemlo
