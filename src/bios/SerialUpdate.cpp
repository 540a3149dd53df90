// The UART's side of time: bytes from the host, the character time-out, the
// transmitter catching up with the line, and the modem-line poll. The host
// is polled, never waited for.
#include "bios/SerialPort.h"

#include "host/HostSerialDevice.h"
#include "machine/Machine.h"

#include <algorithm>

namespace vemlo {

namespace {

void ReceiveFromHost(SerialPort& port) {
    if (!port.irqOutstanding && port.rxCount < RECEIVE_FIFO_SIZE && port.rxBackoff == 0) {
        CompactReceiveBuffer(port);
        size_t got = port.host ? port.host->Read(port.receiveBuffer.data() + port.rxWrite,
                                                 size_t(RECEIVE_BUFFER_SIZE - port.rxWrite))
                               : 0;
        if (got > 0) {
            port.charTimeout = CHAR_TIMEOUT_UPDATES;
            port.rxCount += int(got);
            port.rxWrite += int(got);
        } else {
            port.rxBackoff = RECEIVE_BACKOFF_UNITS;
        }
    }
    if (port.rxCount == 0) return;
    if (port.fifoEnabled) {
        port.lsr |= LSR_DATA_READY;
        if (!port.irqOutstanding) port.rxAnnounced = std::min(port.rxCount, RECEIVE_FIFO_SIZE);
        if (port.rxCount < port.triggerLevel) return;
    } else {
        port.charTimeout = 0;
    }
    port.newLineStatus |= LSR_DATA_READY;
    EvaluateSerialInterrupts(port, CAUSE_DATA);
}

// Bytes below the FIFO trigger level are offered after a few quiet updates.
void CharacterTimeout(SerialPort& port) {
    if (!(port.lsr & LSR_DATA_READY) || port.charTimeout <= 0) return;
    if (port.fifoEnabled && --port.charTimeout > 0) return;
    port.charTimeout = 0;
    port.newLineStatus |= LSR_DATA_READY;
    EvaluateSerialInterrupts(port, CAUSE_DATA);
}

// The line catches up (a byte the host refused is tried again), and once
// nothing waits for it the transmitter-empty event comes, while the host
// shows CTS. While bytes wait for the line the next update follows soon,
// so that they leave at their character times.
void CatchUpTransmitter(SerialPort& port) {
    port.retryByte = false;
    AdvanceLine(port);
    if (!TransmitterWaiting(port) && port.threPending && (HostModemLines(port) & MODEM_CTS)) {
        port.threPending = false;
        port.newLineStatus |= LSR_TRANSMITTER_IDLE;
        EvaluateSerialInterrupts(port, CAUSE_TRANSMITTER_EMPTY);
    }
    // A host that refuses is asked again at the batch ends only.
    if (TransmitterWaiting(port) && !port.retryByte) port.machine->SchedulePoll(SERIAL_POLL_PASSES);
}

void PollModemLines(SerialPort& port) {
    if (port.modemPoll > 0) return;
    port.modemPoll += MODEM_POLL_UNITS;
    const uint8_t lines = HostModemLines(port);
    const uint8_t deltas = ModemDeltas(port.msr, lines);
    port.newModemStatus = uint8_t((port.newModemStatus & MSR_DELTAS) | deltas | lines);
    if (deltas != 0)
        EvaluateSerialInterrupts(port, CAUSE_MODEM_STATUS);
    else if (!(port.newModemStatus & MSR_DELTAS))
        port.msr = port.newModemStatus;
}

} // namespace

void UpdateSerialPort(SerialPort& port, int elapsedUnits) {
    port.rxBackoff = std::max(0, port.rxBackoff - elapsedUnits);
    port.modemPoll = std::max(0, port.modemPoll - elapsedUnits);
    if (port.irqInService) return;
    const bool loopback = port.mcr & MCR_LOOPBACK;
    if (!loopback) ReceiveFromHost(port);
    CharacterTimeout(port);
    CatchUpTransmitter(port);
    if (!loopback) PollModemLines(port);
}

} // namespace vemlo
