// Which native service answers which trap. BuildBiosRom empties the table and
// registers these; devices initialised later register theirs on top.
#include "bios/Bios.h"

#include "machine/Machine.h"

namespace vemlo {

void Bios::RegisterServices() {
    BiosServiceTable& table = machine_.Services;
    upperMemoryGranted_ = false;
    // The return pops what the interrupt pushed and stores nothing.
    BiosService serviceReturn = ServiceOf<ReturnFromServiceInterrupt>();
    serviceReturn.Stores = [](const CpuState&) { return STORES_NOTHING; };
    RegisterBiosService(table, SERVICE_RETURN_TRAP, serviceReturn);
    RegisterBiosService(table, TIME_OF_DAY_TRAP, ServiceOf<&Bios::TimeOfDayService>(*this));
    RegisterBiosService(table, COMMAND_LINE_TRAP, ServiceOf<&Bios::CommandLineService>(*this));
    RegisterBiosService(table, UPPER_MEMORY_TRAP, ServiceOf<&Bios::UpperMemoryService>(*this));
    RegisterBiosService(table, PRINTER_TRAP, ServiceOf<&Bios::PrinterService>(*this));
    RegisterBiosService(table, DEVICE_QUERY_TRAP, ServiceOf<&Bios::DeviceQueryService>(*this));
    RegisterBiosService(table, BEEP_TRAP, ServiceOf<&Bios::BeepService>(*this));
    RegisterBiosService(table, SYSTEM_TRAP, ServiceOf<&Bios::SystemService>(*this));
    RegisterBiosService(table, SHUTDOWN_TRAP, ServiceOf<&Bios::ShutdownService>(*this));
    RegisterBiosService(table, TIMER_TICK_TRAP, ServiceOf<&Bios::TimerTickService>(*this));
    RegisterBiosService(table, EXPANDED_MEMORY_TRAP,
                        ServiceOf<&ExpandedMemory::Service>(machine_.Ems));
}

} // namespace vemlo
