// One 16550-style UART as the guest sees it (COM1 at 3F8h on IRQ 4, COM2 at
// 2F8h on IRQ 3): its registers, a 128-byte receive buffer of which the guest
// sees up to 16 bytes as the receive FIFO, a 64-byte transmit FIFO, and the
// interrupt logic towards the interrupt controller. Bytes, line settings and
// modem lines pass to the host device behind it, if any. Everything here runs
// on the emulation thread under the MachineLock.
#pragma once

#include "machine/IoPortBus.h"

#include <array>
#include <cstdint>

namespace vemlo {

class HostSerialDevice;
class Machine;

inline constexpr int SERIAL_PORT_COUNT = 2;
inline constexpr std::array<uint16_t, SERIAL_PORT_COUNT> SERIAL_PORT_BASE = {0x3F8, 0x2F8};
inline constexpr std::array<int, SERIAL_PORT_COUNT> SERIAL_PORT_IRQ = {4, 3};
inline constexpr int SERIAL_REGISTER_COUNT = 8;

// Register offsets from the port base.
inline constexpr int SERIAL_DATA = 0;
inline constexpr int SERIAL_IER = 1;
inline constexpr int SERIAL_IIR_FCR = 2;
inline constexpr int SERIAL_LCR = 3;
inline constexpr int SERIAL_MCR = 4;
inline constexpr int SERIAL_LSR = 5;
inline constexpr int SERIAL_MSR = 6;
inline constexpr int SERIAL_SCRATCH = 7;

// Interrupt causes, numbered as the enable register enables them.
inline constexpr uint8_t CAUSE_DATA = 0x01;
inline constexpr uint8_t CAUSE_TRANSMITTER_EMPTY = 0x02;
inline constexpr uint8_t CAUSE_LINE_STATUS = 0x04;
inline constexpr uint8_t CAUSE_MODEM_STATUS = 0x08;
inline constexpr uint8_t IER_BITS =
    CAUSE_DATA | CAUSE_TRANSMITTER_EMPTY | CAUSE_LINE_STATUS | CAUSE_MODEM_STATUS;

// The interrupt identification register: the reported cause in bits 1-3,
// bit 0 set while none is pending, bits 6-7 set while the FIFOs are on.
inline constexpr uint8_t IIR_NONE_PENDING = 0x01;
inline constexpr uint8_t IIR_MODEM_STATUS = 0x00;
inline constexpr uint8_t IIR_TRANSMITTER_EMPTY = 0x02;
inline constexpr uint8_t IIR_DATA = 0x04;
inline constexpr uint8_t IIR_LINE_STATUS = 0x06;
inline constexpr uint8_t IIR_CAUSE_BITS = 0x06;
inline constexpr uint8_t IIR_TIMEOUT = 0x08; // with IIR_DATA: bytes below the trigger level
inline constexpr uint8_t IIR_FIFO_BITS = 0xC0;

inline constexpr uint8_t FCR_ENABLE = 0x01;
inline constexpr uint8_t FCR_RESET_RECEIVE = 0x02;
inline constexpr uint8_t FCR_RESET_TRANSMIT = 0x04;
inline constexpr uint8_t FCR_KEPT_BITS = 0x0E; // the resets and the DMA mode
inline constexpr int FCR_TRIGGER_SHIFT = 6;

inline constexpr uint8_t LSR_DATA_READY = 0x01;
inline constexpr uint8_t LSR_OVERRUN = 0x02;
inline constexpr uint8_t LSR_ERRORS = 0x0E; // overrun, parity, framing
inline constexpr uint8_t LSR_BREAK = 0x10;
inline constexpr uint8_t LSR_RECEIVER_BITS = LSR_DATA_READY | LSR_ERRORS | LSR_BREAK;
inline constexpr uint8_t LSR_THR_EMPTY = 0x20;         // room for the next byte
inline constexpr uint8_t LSR_TRANSMITTER_EMPTY = 0x40; // nothing waiting, the line quiet
inline constexpr uint8_t LSR_TRANSMITTER_IDLE = LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY;
inline constexpr uint8_t LSR_TIMEOUT = 0x80;

inline constexpr uint8_t MCR_DTR = 0x01;
inline constexpr uint8_t MCR_RTS = 0x02;
inline constexpr uint8_t MCR_OUT1 = 0x04;
inline constexpr uint8_t MCR_OUT2 = 0x08;
inline constexpr uint8_t MCR_LOOPBACK = 0x10;
inline constexpr uint8_t MCR_BITS = MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2 | MCR_LOOPBACK;

// The modem status register: the lines (host/HostSerialDevice.h's MODEM_
// bits) in bits 4-7, and in bits 0-3 what changed since the last read.
inline constexpr uint8_t MSR_LINES = 0xF0;
inline constexpr uint8_t MSR_DELTAS = 0x0F;
inline constexpr uint8_t MSR_RING_ENDED = 0x04; // the ring indicator's trailing edge

inline constexpr uint8_t LCR_WORD_LENGTH = 0x03; // 5 to 8 data bits
inline constexpr uint8_t LCR_STOP_BITS = 0x04;   // two, or one and a half with five data bits
inline constexpr uint8_t LCR_PARITY = 0x08;
inline constexpr uint8_t LCR_BREAK = 0x40;
inline constexpr uint8_t LCR_DLAB = 0x80;

// The divisor latch divides this rate; a bit unit is one period of it.
inline constexpr uint32_t SERIAL_DIVISOR_CLOCK = 115200;
inline constexpr int RECEIVE_BUFFER_SIZE = 128;
inline constexpr int RECEIVE_FIFO_SIZE = 16;
inline constexpr int TRANSMIT_FIFO_SIZE = 64;
inline constexpr int CHAR_TIMEOUT_UPDATES = 3;
// Bit units (1/115200 s): the receive back-off after a poll that found
// nothing, and the interval of the modem-line poll.
inline constexpr int RECEIVE_BACKOFF_UNITS = 1920;
inline constexpr int MODEM_POLL_UNITS = 3840;
// Service passes from a transmitted byte or an end of interrupt to the next update.
inline constexpr uint32_t SERIAL_POLL_PASSES = 256;

// Its registers are the eight ports from SERIAL_PORT_BASE[index] on.
struct SerialPort final : PortDevice {
    uint8_t PortRead(uint16_t port) override;
    void PortWrite(uint16_t port, uint8_t value) override;

    // Fixed by the owner, kept across resets.
    Machine* machine = nullptr;
    int index = 0;
    HostSerialDevice* host = nullptr; // nullptr: not connected

    std::array<uint8_t, RECEIVE_BUFFER_SIZE> receiveBuffer{};
    std::array<uint8_t, TRANSMIT_FIFO_SIZE> transmitFifo{};
    int rxRead = 0, rxWrite = 0, rxCount = 0;
    int rxAnnounced = 0; // bytes the current FIFO receive interrupt offers, at most 16
    int triggerLevel = 1;
    int rxBackoff = 0; // bit units
    int charTimeout = CHAR_TIMEOUT_UPDATES;
    int txRead = 0, txWrite = 0, txCount = 0;
    int modemPoll = 0; // bit units
    // Bit units on the machine's clock: when the character on the line has gone.
    uint64_t lineFreeAt = 0;
    bool threPending = false;
    // thr holds a byte that waits for the line: in non-FIFO mode the next
    // one, in FIFO mode one written behind a full FIFO.
    bool holdingFull = false;
    bool retryByte = false;     // the host refused a byte; sending waits for the next update
    bool interruptGate = false; // OUT2
    bool irqOutstanding = false;
    bool irqInService = false;
    bool fifoEnabled = false;
    bool dlab = false;
    uint16_t divisor = 0x0030; // 2400 baud
    uint8_t thr = 0;
    uint8_t ier = 0;
    uint8_t iir = 0x01;
    uint8_t pendingCauses = 0;
    uint8_t fcr = 0;
    uint8_t lcr = 0x03; // 8 data bits, no parity, one stop bit
    uint8_t mcr = 0;
    uint8_t lsr = LSR_TRANSMITTER_IDLE;
    uint8_t msr = 0;
    uint8_t newLineStatus = 0;
    uint8_t newModemStatus = 0;
    uint8_t scratch = 0;
};

// The values after a machine start, both FIFOs empty, the host's DTR and RTS off.
void ResetSerialPort(SerialPort& port);

uint8_t ReadSerialRegister(SerialPort& port, int offset);
// A byte to the transmitter, as a write of the data register without the
// divisor latch; INT 14h AH = 01h sends through it too.
void Transmit(SerialPort& port, uint8_t value);
// The line status register as a read shows it, without the read's effects.
uint8_t LineStatus(SerialPort& port);
void WriteSerialRegister(SerialPort& port, int offset, uint8_t value);
// The modem control register write, also reached through INT 14h AH = 05h.
void WriteModemControl(SerialPort& port, uint8_t value);
// The delta bits of lines that follow msr's: each line that changed, the
// ring indicator on its trailing edge only.
uint8_t ModemDeltas(uint8_t msr, uint8_t lines);
void ResetSerialFifos(SerialPort& port, bool receive, bool transmit);
// The unread bytes moved to the start of the receive buffer.
void CompactReceiveBuffer(SerialPort& port);
// The transmitter (a byte written to the data register without loopback
// goes to TransmitToLine). AdvanceLine sends what the line has had time for
// since; the status is the line status bits 5 and 6 now.
void TransmitToLine(SerialPort& port, uint8_t value);
void AdvanceLine(SerialPort& port);
bool TransmitterWaiting(const SerialPort& port); // bytes not yet on the line
bool TransmitterHasRoom(const SerialPort& port);
uint8_t TransmitterStatus(SerialPort& port);
uint64_t MicrosecondsUntilLineFree(const SerialPort& port);
// The machine's clock in bit units, which lineFreeAt counts in.
uint64_t LineNow(const SerialPort& port);
// The oldest received byte, taken out of the buffer; rxCount must be above 0.
uint8_t TakeReceivedByte(SerialPort& port);

// Interrupt evaluation with the events that just happened (CAUSE_* bits).
void EvaluateSerialInterrupts(SerialPort& port, uint8_t events);
// The CPU took the port's IRQ / the guest ended it.
void AcknowledgeSerialIrq(SerialPort& port);
void EndSerialIrq(SerialPort& port);

// One update of the port, elapsed bit units after the previous one.
void UpdateSerialPort(SerialPort& port, int elapsedUnits);

// The host side: the line settings from divisor and lcr, break, DTR and RTS;
// one byte out (an unconnected port takes every byte); the modem lines (all
// off when unconnected). Nothing reaches an unconnected host.
void SendLineSettingsToHost(SerialPort& port);
void SendModemControlToHost(SerialPort& port);
bool SendToHost(SerialPort& port, uint8_t value);
uint8_t HostModemLines(SerialPort& port);

} // namespace vemlo
