// INT 14h: the BIOS serial functions on the UART records. Send waits for
// room in the transmitter, receive tries the host every 25 ms, both up to the
// port's BIOS time-out (40:7Ch + port, in seconds); between tries the machine
// is left unlocked, and a stop of the run loop ends the wait.
#include "bios/SerialPorts.h"
#include "host/HostSerialDevice.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

#include <array>
#include <chrono>
#include <thread>

namespace vemlo {

namespace {

constexpr std::chrono::microseconds RETRY_INTERVAL = std::chrono::milliseconds(25);
constexpr uint8_t FUNCTION_FAILED = 0x80;

// Baud index (INT 14h AH = 04h, CL) to divisor; 9600 baud for any index not listed.
constexpr std::array<uint16_t, 9> DIVISORS = {1047, 768, 384, 192, 96, 48, 24, 12, 6};
constexpr uint16_t DEFAULT_DIVISOR = 12;
// Parity choice (BH) to the parity bits of the line control register.
constexpr std::array<uint8_t, 5> PARITY_CODES = {0, 1, 3, 5, 7};

// Runs attempt under the MachineLock until it succeeds, the time-out has
// passed or the run loop is asked to stop, waiting between tries for as long
// as pause says (at most 25 ms). At least one try. Guest time that follows the
// instructions jumps over the waits instead of sleeping them, and the time-out
// counts it, as every wait of the guest does; otherwise the host's time counts.
template <class Attempt, class Pause>
bool RetryUntilTimeout(Machine& machine, int index, Attempt attempt, Pause pause) {
    using Clock = std::chrono::steady_clock;
    const bool deterministic = machine.Time.Deterministic();
    const auto now = [&] {
        return deterministic ? std::chrono::microseconds(machine.NowUs())
                             : std::chrono::duration_cast<std::chrono::microseconds>(
                                   Clock::now().time_since_epoch());
    };
    const uint8_t seconds =
        ReadBiosByte(machine.Memory.Base(), uint16_t(BDA_SERIAL_TIMEOUTS + index));
    const std::chrono::microseconds deadline = now() + std::chrono::seconds(seconds);
    for (;;) {
        std::chrono::microseconds wait = RETRY_INTERVAL;
        {
            MachineLockGuard guard(machine.Lock);
            if (attempt()) return true;
            wait = std::min(wait, pause());
        }
        if (now() + wait > deadline || machine.Run.StopRequested.load()) return false;
        if (deterministic)
            machine.Time.Skip(uint64_t(wait.count()));
        else
            std::this_thread::sleep_for(wait);
    }
}

// The transmitter has room once the character on the line has gone; a host
// that refuses bytes is asked again at the retry interval.
std::chrono::microseconds UntilRoom(const SerialPort& port) {
    const uint64_t us = MicrosecondsUntilLineFree(port);
    return us > 0 ? std::chrono::microseconds(us) : RETRY_INTERVAL;
}

// Functions 00h and 04h: divisor, line control, break.
void Initialise(SerialPort& port, uint8_t baudIndex, uint8_t parity, uint8_t stopBit,
                uint8_t wordLength, bool breakOn) {
    port.divisor =
        baudIndex < DIVISORS.size() && baudIndex != 7 ? DIVISORS[baudIndex] : DEFAULT_DIVISOR;
    const uint8_t parityCode = parity < PARITY_CODES.size() ? PARITY_CODES[parity] : 0;
    port.lcr = uint8_t((parityCode | (breakOn ? 8 : 0)) * 8 + (stopBit & 1) * 4 + (wordLength & 3));
    port.dlab = false;
    SendLineSettingsToHost(port);
}

uint8_t InitialiseParity(uint8_t al) {
    switch ((al >> 3) & 3) {
    case 1:
        return 1; // odd
    case 3:
        return 2; // even
    default:
        return 0;
    }
}

// A byte the UART has already taken from the host comes before the host's
// next one, so that no byte is lost between a poll and this call.
bool TakeByte(SerialPort& port, uint8_t& value) {
    if (port.rxCount > 0) {
        value = TakeReceivedByte(port);
        if (port.rxAnnounced > port.rxCount) port.rxAnnounced = port.rxCount;
        if (port.rxCount == 0) port.lsr &= uint8_t(~LSR_DATA_READY);
        return true;
    }
    return port.host && port.host->Read(&value, 1) == 1;
}

} // namespace

void SerialPorts::SerialBiosService(CpuState& cpu) {
    const int index = cpu.DL();
    if (index >= SERIAL_PORT_COUNT) return;
    SerialPort& port = ports_[size_t(index)];
    // Send and receive lock the machine for each try only.
    if (cpu.AH() == 0x01) {
        const uint8_t value = cpu.AL();
        {
            MachineLockGuard guard(machine_.Lock);
            port.ier = 0;
            port.newLineStatus &= uint8_t(~LSR_TRANSMITTER_IDLE);
        }
        // As a BIOS does: wait for the holding register, then write the
        // byte; the line sends it at its rate.
        const bool sent = RetryUntilTimeout(
            machine_, index,
            [&] {
                port.retryByte = false; // each try asks a refusing host again
                AdvanceLine(port);
                if (!TransmitterHasRoom(port)) return false;
                Transmit(port, value);
                return true;
            },
            [&] { return UntilRoom(port); });
        MachineLockGuard guard(machine_.Lock);
        cpu.AH() = port.lsr | (sent ? LSR_TRANSMITTER_IDLE : FUNCTION_FAILED);
        return;
    }
    if (cpu.AH() == 0x02) {
        {
            MachineLockGuard guard(machine_.Lock);
            port.ier = 0;
        }
        uint8_t value = 0;
        const bool received = RetryUntilTimeout(
            machine_, index, [&] { return TakeByte(port, value); }, [] { return RETRY_INTERVAL; });
        MachineLockGuard guard(machine_.Lock);
        port.newLineStatus &= uint8_t(~LSR_DATA_READY);
        if (received) cpu.AL() = value;
        cpu.AH() = received ? port.lsr : uint8_t(port.lsr | FUNCTION_FAILED);
        return;
    }
    MachineLockGuard guard(machine_.Lock);
    switch (cpu.AH()) {
    case 0x00:
        Initialise(port, cpu.AL() >> 5, InitialiseParity(cpu.AL()), (cpu.AL() >> 2) & 1,
                   cpu.AL() & 3, false);
        cpu.AH() = port.lsr;
        cpu.AL() = port.msr;
        break;
    case 0x03:
        cpu.AH() = LineStatus(port);
        cpu.AL() = port.msr;
        break;
    case 0x04:
        Initialise(port, cpu.CL(), cpu.BH(), cpu.BL(), cpu.CH(), cpu.AL() != 0);
        cpu.AH() = port.lsr;
        cpu.AL() = port.msr;
        break;
    case 0x05:
        if (cpu.AL() == 0) {
            cpu.BL() = port.mcr;
        } else if (cpu.AL() == 1) {
            WriteModemControl(port, cpu.BL());
            cpu.AH() = port.lsr;
            cpu.AL() = port.msr;
        } else {
            cpu.AH() = FUNCTION_FAILED;
        }
        break;
    default:
        cpu.AH() = FUNCTION_FAILED;
        break;
    }
}

} // namespace vemlo
