// The printer on LPT1, when the "Printer" / "Enabled" setting asks for one
// (read at every start): the equipment word counts it, the BIOS data area
// names its port, its registers answer at 378h-37Ah and INT 17h prints
// through it. What the guest prints is gathered into jobs, each saved as a
// file of its own (PrintJobFile.h) in the chosen folder. A job ends after a
// quiet second, at a form feed that nothing follows at once, or when the
// machine stops. Without the setting the port is absent and INT 17h answers
// "time-out" as before.
#pragma once

#include "machine/IoPortBus.h"
#include "machine/MachineDevice.h"
#include "machine/SerialComponent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemlo {

class Machine;
struct CpuState;

inline constexpr uint16_t PRINTER_PORT_BASE = 0x378;
inline constexpr uint32_t PRINT_JOB_QUIET_MS = 1000;
// A form feed ends a job unless more follows this soon (the next page).
inline constexpr uint32_t FORM_FEED_QUIET_MS = 100;

// INT 17h status bits; a printer ready for the next character answers
// PRINTER_NOT_BUSY | PRINTER_SELECTED.
inline constexpr uint8_t PRINTER_TIME_OUT = 0x01;
inline constexpr uint8_t PRINTER_IO_ERROR = 0x08;
inline constexpr uint8_t PRINTER_SELECTED = 0x10;
inline constexpr uint8_t PRINTER_OUT_OF_PAPER = 0x20;
inline constexpr uint8_t PRINTER_ACKNOWLEDGE = 0x40;
inline constexpr uint8_t PRINTER_NOT_BUSY = 0x80;

class Printer final : PortDevice, MachineDevice, SerialComponent {
  public:
    explicit Printer(Machine& machine);
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Joins the machine's lifecycle beside the serial ports: set up with
    // them at every start, updated at every batch end, its job ended when
    // they close; its registers are a device of the machine.
    void Install();

    bool Enabled() const { return enabled_; }

    // Native service 17h while the printer is there.
    void PrinterService(CpuState& cpu);
    // Ends the job when its time is up; emulation thread.
    void Update(uint32_t now);
    // Saves the job gathered so far, if any.
    void EndJob();

  private:
    bool InitSerialPorts(Machine&) override;
    void UpdateSerialPorts(Machine&, uint32_t now) override { Update(now); }
    bool CloseHostPorts(Machine&) override {
        EndJob();
        return true;
    }
    // The registers at the hardware initialisation, while the printer is there.
    bool InitDevice(Machine& machine) override;
    void Accept(uint8_t byte);
    uint8_t PortRead(uint16_t port) override;
    void PortWrite(uint16_t port, uint8_t value) override;
    // The folders tried in turn: the chosen one, the default, the temporary one.
    std::vector<std::string> Folders() const;

    Machine& machine_;
    bool enabled_ = false;
    uint8_t data_ = 0;
    uint8_t control_ = 0;
    std::vector<uint8_t> job_; // under the MachineLock
    uint32_t lastByteTime_ = 0;
};

} // namespace vemlo
