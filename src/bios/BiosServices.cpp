// Which native service answers which trap. BuildBiosRom empties the table and
// registers these; devices initialised later register theirs on top.
#include "bios/Bios.h"

#include "machine/Machine.h"

#include <array>

namespace vemlo {

namespace {

constexpr uint8_t SERVICE_RETURN_TRAP = 0xF4;
constexpr uint8_t EXPANDED_MEMORY_TRAP = 0x67;

struct ServiceRow {
    uint8_t Trap;
    void (*Run)(void* bios, CpuState& cpu);
};

template <auto Method> constexpr ServiceRow Row(uint8_t trap) {
    return {trap, [](void* bios, CpuState& cpu) { (static_cast<Bios*>(bios)->*Method)(cpu); }};
}

constexpr auto BIOS_SERVICES = std::to_array<ServiceRow>({
    Row<&Bios::TimeOfDayService>(0x1A),
    Row<&Bios::CommandLineService>(0xFD),
    Row<&Bios::UpperMemoryService>(0xF3),
    Row<&Bios::PrinterService>(0x17),
    Row<&Bios::DeviceQueryService>(0xF7),
    Row<&Bios::BeepService>(0xFE),
    Row<&Bios::SystemService>(0x15),
    Row<&Bios::ShutdownService>(0xFF),
    Row<&Bios::TimerTickService>(0x08),
});

} // namespace

void Bios::RegisterServices() {
    BiosServiceTable& table = machine_.Services;
    RegisterBiosService(table, SERVICE_RETURN_TRAP,
                        {[](void*, CpuState& cpu) { ReturnFromServiceInterrupt(cpu); }, nullptr});
    upperMemoryGranted_ = false;
    for (const ServiceRow& row : BIOS_SERVICES)
        RegisterBiosService(table, row.Trap, {row.Run, this});
    RegisterBiosService(table, EXPANDED_MEMORY_TRAP,
                        ServiceOf<&ExpandedMemory::Service>(machine_.Ems));
}

} // namespace vemlo
