/*
 * Joins two guest UARTs to the machine and to host devices. At machine start the records are
 * reset, announced in the BIOS data area and given their interrupt and service handlers; the I/O
 * ranges are claimed separately at hardware initialisation. Time then reaches the ports through
 * SerialUpdate, which turns the millisecond clock into bit units. Host connections, whether from
 * settings, a caller or a guest service, change in Attach alone, under the machine's lock, so that
 * the owned device and the port's raw pointer to it stay in step.
 */
#include "bios/SerialPorts.h"

#include "host/SettingsTable.h"
#include "host/TerminalSerialDevice.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"
#include "machine/NativeServices.h"

#include <algorithm>

namespace vemlo {

namespace {

// The equipment word counts serial ports in bits 1-3 of its high byte, so two ports read 2 << 1 =
// 04h.
constexpr uint8_t EQUIPMENT_TWO_SERIAL_PORTS = 0x04;
constexpr uint8_t DEFAULT_SERIAL_TIMEOUT_S = 1;
constexpr uint8_t SERVICE_FAILED = 0xFF;

// The guest services hand over a raw AL, so values from 2 to 255 have to stop here before they
// index an array.
bool ValidGuestPort(int guestPort) {
    return guestPort >= 0 && guestPort < SERIAL_PORT_COUNT;
}

} // namespace

// ResetSerialPort carries machine and index over from the old record, so they must be in place
// before the first reset.
SerialPorts::SerialPorts(Machine& machine) : machine_(machine) {
    for (int index = 0; index < SERIAL_PORT_COUNT; ++index) {
        SerialPort& port = ports_[size_t(index)];
        port.machine = &machine;
        port.index = index;
    }
}

SerialPorts::~SerialPorts() = default;

void SerialPorts::Install() {
    ComponentHooks& hooks = machine_.Components;
    hooks.Serial.push_back(this);
    hooks.Devices.push_back(this);
    AddStateSection();
}

bool SerialPorts::InitSerialPorts() {
    MachineLockGuard guard(machine_.Lock);
    uint8_t* memory = machine_.Memory.Base();
    for (int index = 0; index < SERIAL_PORT_COUNT; ++index) {
        ResetSerialPort(ports_[size_t(index)]);
        // Bases are words and timeouts are bytes: the second port's 2F8h goes 2 bytes after the
        // first entry, its timeout 1 byte after.
        WriteBiosWord(memory, uint16_t(BDA_SERIAL_BASES + 2 * index),
                      SERIAL_PORT_BASE[size_t(index)]);
        WriteBiosByte(memory, uint16_t(BDA_SERIAL_TIMEOUTS + index), DEFAULT_SERIAL_TIMEOUT_S);
        const int irq = SERIAL_PORT_IRQ[size_t(index)];
        // The index is captured by value because the handler runs long after the loop variable is
        // gone.
        machine_.Pic.RegisterIrqAcknowledge(
            [this, index](int) { AcknowledgeSerialIrq(ports_[size_t(index)]); }, irq);
    }
    WriteBiosByte(memory, BDA_EQUIPMENT_HIGH,
                  ReadBiosByte(memory, BDA_EQUIPMENT_HIGH) | EQUIPMENT_TWO_SERIAL_PORTS);
    // Starts the clock here, so that the first update counts from the machine start and not from
    // 0.
    lastUpdate_ = machine_.NowMs();
    BiosServiceTable& table = machine_.Services;
    RegisterBiosService(table, SERIAL_BIOS_TRAP, ServiceOf<&SerialPorts::SerialBiosService>(*this));
    RegisterBiosService(table, SERIAL_DESCRIPTION_TRAP,
                        ServiceOf<&SerialPorts::PortDescriptionService>(*this));
    RegisterBiosService(table, HOST_PORT_QUERY_TRAP,
                        ServiceOf<&SerialPorts::HostPortQueryService>(*this));
    RegisterBiosService(table, HOST_PORT_CONNECT_TRAP,
                        ServiceOf<&SerialPorts::HostPortConnectService>(*this));
    return true;
}

bool SerialPorts::RegisterSerialPorts() {
    for (int index = 0; index < SERIAL_PORT_COUNT; ++index) {
        const uint16_t base = SERIAL_PORT_BASE[size_t(index)];
        // The end of the range is inclusive: 3F8h + 8 - 1 = 3FFh.
        machine_.Ports.Register(ports_[size_t(index)], "COM" + std::to_string(index + 1), base,
                                uint16_t(base + SERIAL_REGISTER_COUNT - 1));
        machine_.Pic.RegisterIrqEnd([this, index](int) { EndSerialIrq(ports_[size_t(index)]); },
                                    SERIAL_PORT_IRQ[size_t(index)]);
    }
    return true;
}

// A port that cannot be opened does not stop the start: it adds a line to the problem list and the
// result is still true. Setting 0 asks for no connection and is no problem.
bool SerialPorts::OpenHostPorts() {
    hostPortProblems_.clear();
    for (int index = 0; index < SERIAL_PORT_COUNT; ++index) {
        const IntSetting& setting = settings::COM_PORT[size_t(index)];
        const int number = ReadSetting(machine_.Settings, setting);
        std::string why;
        if (number == 0 || ConnectHostPort(index, number, &why)) continue;
        const std::string port = "COM" + std::to_string(index + 1) + ": ";
        const std::string left = "; the port stays unconnected";
        // Must precede the device lookup below, whose index number - 1 is only valid for 1 to
        // MAX_HOST_PORTS.
        if (number < 0 || number > MAX_HOST_PORTS) {
            hostPortProblems_.push_back(port + SettingName(setting) + " = " +
                                        std::to_string(number) + " names no host port (1-" +
                                        std::to_string(MAX_HOST_PORTS) + ")" + left);
            continue;
        }
        const StringSetting& device = settings::HOST_COM_DEVICE[size_t(number - 1)];
        hostPortProblems_.push_back(port + "cannot open " + ReadSetting(machine_.Settings, device) +
                                    " (" + SettingName(device) + "): " + why + left);
    }
    hostPorts_ = ListHostPorts(machine_.Settings);
    return true;
}

bool SerialPorts::CloseHostPorts() {
    for (int index = 0; index < SERIAL_PORT_COUNT; ++index)
        Attach(index, nullptr, 0);
    return true;
}

void SerialPorts::SerialUpdate(uint32_t now) {
    MachineLockGuard guard(machine_.Lock);
    // A clock that seems to go back counts as no time at all.
    const int32_t elapsedMs = int32_t(now - lastUpdate_);
    lastUpdate_ = now;
    // One millisecond is 115.2 bit units, so 10 ms give 1152 and 1 ms gives 115, the fraction
    // dropped. The product is taken in 64 bits because 32 would overflow after about 31 minutes.
    const int elapsedUnits = elapsedMs > 0 ? int(int64_t(elapsedMs) * 1152 / 10) : 0;
    for (SerialPort& port : ports_)
        UpdateSerialPort(port, elapsedUnits);
}

uint64_t SerialPorts::UsUntilLineFree() const {
    MachineLockGuard guard(machine_.Lock);
    uint64_t soonest = 0;
    for (const SerialPort& port : ports_) {
        // After a refused byte the port waits for the next update and not for the line, so the
        // line's time says nothing about it.
        if (!TransmitterWaiting(port) || port.retryByte) continue;
        const uint64_t us = MicrosecondsUntilLineFree(port);
        if (us == 0) return 0; // due now: the poll's passes bring it
        // Here 0 stands for no port found yet, so the first time is taken as it is: 300 and then
        // 120 give 120.
        soonest = soonest == 0 ? us : std::min(soonest, us);
    }
    return soonest;
}

bool SerialPorts::ConnectHostPort(int guestPort, int hostNumber, std::string* why) {
    if (!ValidGuestPort(guestPort)) return false;
    if (hostNumber == 0) {
        Attach(guestPort, nullptr, 0);
        return true;
    }
    {
        MachineLockGuard guard(machine_.Lock);
        // The number already connected is not opened a second time. The guard ends with this
        // block, before the device is opened.
        if (hosts_[size_t(guestPort)].number == hostNumber) return true;
    }
    const std::string device = HostPortDevice(machine_.Settings, hostNumber);
    if (device.empty()) {
        if (why) *why = "no device named";
        return false;
    }
    std::unique_ptr<HostSerialDevice> opened = OpenTerminalDevice(device, why);
    if (!opened) return false;
    // Reached only with an open device, which is why a failure above leaves the old connection
    // untouched.
    Attach(guestPort, std::move(opened), hostNumber);
    return true;
}

// Number 0 makes HostComNumber answer 0 although Connected is true; a null device disconnects the
// port.
void SerialPorts::ConnectHostDevice(int guestPort, std::unique_ptr<HostSerialDevice> device) {
    if (ValidGuestPort(guestPort)) Attach(guestPort, std::move(device), 0);
}

// The guest port is not checked here; callers pass a valid one.
void SerialPorts::Attach(int guestPort, std::unique_ptr<HostSerialDevice> device, int number) {
    MachineLockGuard guard(machine_.Lock);
    HostConnection& host = hosts_[size_t(guestPort)];
    SerialPort& port = ports_[size_t(guestPort)];
    // The port lets go of the old device before it closes.
    port.host = device.get();
    std::swap(host.device, device);
    host.number = number;
    // After the swap this holds the old device. Closing it now, not at the return, has it gone
    // before the new one gets its line settings.
    device.reset();
    SendLineSettingsToHost(port);
}

int SerialPorts::HostComNumber(int guestPort) const {
    MachineLockGuard guard(machine_.Lock);
    return ValidGuestPort(guestPort) ? hosts_[size_t(guestPort)].number : 0;
}

bool SerialPorts::Connected(int guestPort) const {
    MachineLockGuard guard(machine_.Lock);
    return ValidGuestPort(guestPort) && hosts_[size_t(guestPort)].device != nullptr;
}

void SerialPorts::PortDescriptionService(CpuState& cpu) {
    const size_t n = cpu.AL();
    if (n >= hostPorts_.size()) {
        cpu.AL() = SERVICE_FAILED;
        return;
    }
    // Within ES, through the write path: the copy never leaves the guest
    // block and never changes the ROM, wherever ES:BX points.
    const std::string& text = hostPorts_[n].description;
    // Runs one step past the text to write the terminating zero. The offset wraps at 16 bits: with
    // BX = FFFFh the second byte lands at ES:0000h.
    for (size_t i = 0; i <= text.size(); ++i)
        WriteByte(cpu, Linear(cpu.ES(), uint16_t(cpu.BX + i)),
                  i < text.size() ? uint8_t(text[i]) : 0);
    cpu.AL() = 0;
}

// An AL that names no guest port answers 0, the same as a port without a host number.
void SerialPorts::HostPortQueryService(CpuState& cpu) {
    cpu.AL() = uint8_t(HostComNumber(cpu.AL()));
}

// AL is the guest port and AH the host number; AH = 0 disconnects and counts as success.
void SerialPorts::HostPortConnectService(CpuState& cpu) {
    cpu.AL() = ConnectHostPort(cpu.AL(), cpu.AH()) ? 0 : SERVICE_FAILED;
}

} // namespace vemlo
