// The native BIOS: the ROM image with its trap stubs and tables, the vector
// table, the BIOS data area after reset, and the services of the clock and
// the system that run inside the trapping instruction.
#pragma once

#include "machine/RomComponent.h"

#include <cstdint>
#include <string>

namespace vemlo {

class Machine;
struct CpuState;

inline constexpr uint16_t BIOS_SEGMENT = 0xF000;

// Offsets in the BIOS segment that other parts of the BIOS write to again.
struct BiosRomLayout {
    uint16_t DisketteParameterTable = 0;  // drive A's copy; drive B's follows
    uint16_t FixedDiskParameterTable = 0; // drive 80h's copy; drive 81h's follows
    uint16_t MouseDriverStub = 0;         // the stub of vector 33h
};

struct CalendarTime;

// What the clock keeps between ticks, in host milliseconds.
struct BiosClock {
    uint32_t MsSinceMidnight = 0;
    uint32_t LastTickTime = 0; // 0 has the next timer tick resynchronise
    uint32_t LastResyncTime = 0;
    uint16_t DayOfYear = 0; // 0 until the first resynchronisation
};

class Bios : public RomComponent {
  public:
    explicit Bios(Machine& machine) : machine_(machine) {}

    // Adds this BIOS as the machine's first ROM component.
    void Install();
    bool BuildBiosRom(Machine&) override;

    // The program's command line, handed to guests through trap FDh.
    std::string CommandLine;

    const BiosRomLayout& Layout() const { return layout_; }
    const BiosClock& Clock() const { return clock_; }

    // Sets the tick count from the guest clock's time of day (emulation thread).
    void ResyncClock();
    // Has the next timer tick resynchronise (any thread).
    void RequestClockResync(Machine&) override;

    // Native services.
    void TimerTickService(CpuState& cpu);
    void TimeOfDayService(CpuState& cpu);
    void SystemService(CpuState& cpu);
    void PrinterService(CpuState& cpu);
    void UpperMemoryService(CpuState& cpu);
    void DeviceQueryService(CpuState& cpu);
    void CommandLineService(CpuState& cpu);
    void BeepService(CpuState& cpu);
    void ShutdownService(CpuState& cpu);

  private:
    // The clock's state section, with the upper-memory grant.
    void AddClockSection();
    void WriteRomImage();
    void WriteDataArea();
    void RegisterServices();
    uint32_t ClockNow() const;
    void SetGuestTime(const CalendarTime& time, bool newDate);

    Machine& machine_;
    BiosRomLayout layout_;
    BiosClock clock_;
    bool upperMemoryGranted_ = false;
};

} // namespace vemlo
