// The machine's two serial ports with their host connections, installed into
// the machine's lifecycle: the records reset and INT 14h with the
// configuration services 80h-82h registered at every start, the host ports
// opened from the "Communications" / "COM1" and "COM2" settings, the register
// ports and IRQ end handlers registered at the hardware initialisation, and
// the update at every batch end and serial poll.
#pragma once

#include "bios/HostPortList.h"
#include "bios/SerialPort.h"
#include "machine/MachineDevice.h"
#include "machine/SerialComponent.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemlo {

class Machine;
struct CpuState;

class SerialPorts final : public MachineDevice, public SerialComponent {
  public:
    explicit SerialPorts(Machine& machine);
    ~SerialPorts();
    SerialPorts(const SerialPorts&) = delete;
    SerialPorts& operator=(const SerialPorts&) = delete;

    // Adds these ports to the machine's serial components and its devices.
    void Install();
    bool InitDevice(Machine&) override { return RegisterSerialPorts(); }

    bool InitSerialPorts();
    bool RegisterSerialPorts();
    bool OpenHostPorts();
    bool CloseHostPorts();
    void SerialUpdate(uint32_t now);
    // Microseconds until the line is free for a byte waiting for it on
    // either port; 0 when none waits, or one is due now.
    uint64_t UsUntilLineFree() const;

    // Connects guest port 0 or 1 to host COM number n, or with 0 to nothing.
    // False, with the previous connection kept, when the host port cannot be
    // opened; why, when given, then says why in the host's words. Any thread;
    // takes the MachineLock.
    bool ConnectHostPort(int guestPort, int hostNumber, std::string* why = nullptr);
    // Connects a device of the caller's own (host COM number 0), replacing
    // any connection. Takes the MachineLock.
    void ConnectHostDevice(int guestPort, std::unique_ptr<HostSerialDevice> device);
    // The host COM number behind a guest port; 0 for none.
    int HostComNumber(int guestPort) const;
    bool Connected(int guestPort) const;
    // The host ports found by the last OpenHostPorts.
    const std::vector<HostPortInfo>& HostPorts() const { return hostPorts_; }
    // What kept the last OpenHostPorts from connecting a guest port as the
    // settings ask: the port, the setting, its value and the host's reason.
    const std::vector<std::string>& HostPortProblems() const { return hostPortProblems_; }

    SerialPort& Port(int guestPort) { return ports_[size_t(guestPort)]; }

    // Native services.
    void SerialBiosService(CpuState& cpu);
    void PortDescriptionService(CpuState& cpu); // trap 80h
    void HostPortQueryService(CpuState& cpu);   // trap 81h
    void HostPortConnectService(CpuState& cpu); // trap 82h

  private:
    bool InitSerialPorts(Machine&) override { return InitSerialPorts(); }
    bool OpenHostPorts(Machine&) override { return OpenHostPorts(); }
    bool CloseHostPorts(Machine&) override { return CloseHostPorts(); }
    void UpdateSerialPorts(Machine&, uint32_t now) override { SerialUpdate(now); }
    uint64_t UsUntilSerialLineFree(Machine&) override { return UsUntilLineFree(); }
    struct HostConnection {
        std::unique_ptr<HostSerialDevice> device;
        int number = 0;
    };

    // Both ports' state section.
    void AddStateSection();
    void Attach(int guestPort, std::unique_ptr<HostSerialDevice> device, int number);

    Machine& machine_;
    std::array<SerialPort, SERIAL_PORT_COUNT> ports_;
    std::array<HostConnection, SERIAL_PORT_COUNT> hosts_;
    std::vector<HostPortInfo> hostPorts_;
    std::vector<std::string> hostPortProblems_;
    uint32_t lastUpdate_ = 0;
};

} // namespace vemlo
