// The UART's transmitter against the clock: a character takes its time on
// the line, start bit, data bits, parity and stop bits at the programmed
// rate. A byte written while the line is free starts at once; one written
// while a character is on the line waits in the holding register (or the
// transmit FIFO) until the line is free. So the holding register and the
// FIFO empty at the line's pace, and a guest that waits for them, by
// polling the line status or by the transmitter-empty interrupt, sees a
// real line. The host gets each byte as its character starts.
#include "bios/SerialPort.h"

#include "machine/Machine.h"

#include <algorithm>

namespace vemlo {

namespace {

constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;

// Bit units of one character with the current line settings: each bit
// lasts the divisor; one and a half stop bits with five data bits count in
// half bits.
uint64_t CharacterUnits(const SerialPort& port) {
    const int dataBits = (port.lcr & 3) + 5;
    const int parityBits = (port.lcr & LCR_PARITY) ? 1 : 0;
    const int stopHalfBits = !(port.lcr & LCR_STOP_BITS) ? 2 : dataBits == 5 ? 3 : 4;
    const uint64_t halfBits = uint64_t(2 * (1 + dataBits + parityBits) + stopHalfBits);
    const uint64_t divisor = port.divisor == 0 ? 1 : port.divisor;
    return std::max<uint64_t>(1, halfBits * divisor / 2);
}

void AppendToTransmitFifo(SerialPort& port, uint8_t value) {
    port.transmitFifo[size_t(port.txWrite)] = value;
    port.txWrite = (port.txWrite + 1) % TRANSMIT_FIFO_SIZE;
    ++port.txCount;
}

// Into the FIFO while it has room and nothing waits behind it, else into
// the holding register; false when both are taken.
bool Store(SerialPort& port, uint8_t value) {
    if (port.fifoEnabled && !port.holdingFull && port.txCount < TRANSMIT_FIFO_SIZE) {
        AppendToTransmitFifo(port, value);
    } else if (!port.holdingFull) {
        port.thr = value;
        port.holdingFull = true;
    } else {
        return false;
    }
    return true;
}

// The oldest waiting byte to the host: the FIFO's, then the holding
// register's, which moves into the FIFO as soon as there is room. False,
// with retryByte set, when the host refused it.
bool SendNext(SerialPort& port) {
    const bool fromFifo = port.txCount > 0;
    if (!SendToHost(port, fromFifo ? port.transmitFifo[size_t(port.txRead)] : port.thr)) {
        port.retryByte = true;
        return false;
    }
    if (!fromFifo) {
        port.holdingFull = false;
        return true;
    }
    port.txRead = (port.txRead + 1) % TRANSMIT_FIFO_SIZE;
    --port.txCount;
    if (port.holdingFull && port.fifoEnabled) {
        port.holdingFull = false;
        AppendToTransmitFifo(port, port.thr);
    }
    return true;
}

void AdvanceLineTo(SerialPort& port, uint64_t now) {
    while (TransmitterWaiting(port) && !port.retryByte && port.lineFreeAt <= now) {
        if (!SendNext(port)) return;
        port.lineFreeAt += CharacterUnits(port);
    }
}

} // namespace

uint64_t LineNow(const SerialPort& port) {
    return port.machine->NowUs() * SERIAL_DIVISOR_CLOCK / MICROSECONDS_PER_SECOND;
}

bool TransmitterWaiting(const SerialPort& port) {
    return port.txCount > 0 || port.holdingFull;
}

bool TransmitterHasRoom(const SerialPort& port) {
    return !port.holdingFull && (!port.fifoEnabled || port.txCount < TRANSMIT_FIFO_SIZE);
}

void AdvanceLine(SerialPort& port) {
    AdvanceLineTo(port, LineNow(port));
}

void TransmitToLine(SerialPort& port, uint8_t value) {
    const uint64_t now = LineNow(port);
    AdvanceLineTo(port, now);
    // A line that has gone quiet starts the next character now, not when
    // it went quiet.
    if (!TransmitterWaiting(port)) port.lineFreeAt = std::max(port.lineFreeAt, now);
    if (!Store(port, value)) {
        // The guest wrote without waiting for room: the oldest waiting byte
        // goes at once, ahead of its time, so that nothing written is lost;
        // when the host refuses even that, the new byte is lost, as on a
        // full FIFO.
        if (!SendNext(port)) return;
        Store(port, value);
    }
    AdvanceLineTo(port, now);
}

uint8_t TransmitterStatus(SerialPort& port) {
    const uint64_t now = LineNow(port);
    AdvanceLineTo(port, now);
    uint8_t bits = 0;
    if (TransmitterHasRoom(port)) bits |= LSR_THR_EMPTY;
    if (!TransmitterWaiting(port) && port.lineFreeAt <= now) bits |= LSR_TRANSMITTER_EMPTY;
    return bits;
}

uint64_t MicrosecondsUntilLineFree(const SerialPort& port) {
    const uint64_t now = LineNow(port);
    if (port.lineFreeAt <= now) return 0;
    return (port.lineFreeAt - now) * MICROSECONDS_PER_SECOND / SERIAL_DIVISOR_CLOCK + 1;
}

} // namespace vemlo
