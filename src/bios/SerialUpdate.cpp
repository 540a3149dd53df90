// The UART's side of time: bytes from the host, the character time-out, the
// transmit FIFO draining to the host, and the modem-line poll. The host is
// polled, never waited for.
#include "bios/SerialPort.h"

#include "host/HostSerialDevice.h"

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

void TransmitToHost(SerialPort& port) {
    if (!(HostModemLines(port) & MODEM_CTS)) return;
    while (port.txCount > 0) {
        if (!SendOldest(port)) return;
    }
    // A refused byte came after every byte of the FIFO.
    if (port.retryByte) {
        if (!SendToHost(port, port.thr)) return;
        port.retryByte = false;
    }
    if (port.threPending) {
        port.threPending = false;
        port.newLineStatus |= LSR_TRANSMITTER_IDLE;
        EvaluateSerialInterrupts(port, CAUSE_TRANSMITTER_EMPTY);
    }
}

void PollModemLines(SerialPort& port) {
    if (port.modemPoll > 0) return;
    port.modemPoll += MODEM_POLL_UNITS;
    const uint8_t lines = HostModemLines(port);
    // The ring indicator reports its trailing edge only.
    const uint8_t deltas = ((port.msr ^ lines) >> 4) & ((lines & MODEM_RI) ? 0x0B : 0x0F);
    port.newModemStatus = uint8_t((port.newModemStatus & 0x0F) | deltas | lines);
    if (deltas != 0)
        EvaluateSerialInterrupts(port, CAUSE_MODEM_STATUS);
    else if (!(port.newModemStatus & 0x0F))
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
    TransmitToHost(port);
    if (!loopback) PollModemLines(port);
}

} // namespace vemlo
