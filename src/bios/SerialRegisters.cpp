// The UART's eight registers: what each read returns and what each write does.
#include "bios/SerialPort.h"

#include "cpu/WordBytes.h"
#include "host/HostSerialDevice.h"
#include "machine/Machine.h"

#include <algorithm>

namespace vemlo {

namespace {

// Looks at bits 1-2 only, so a timeout (0Ch) still matches IIR_DATA (04h). IIR_MODEM_STATUS is 0
// and therefore also matches when nothing is pending (01h).
bool Reported(const SerialPort& port, uint8_t iirCause) {
    return (port.iir & IIR_CAUSE_BITS) == iirCause;
}

// Indexed by bits 6-7 of the FIFO control value: 80h >> 6 = 2 selects 8 bytes.
constexpr std::array<int, 4> TRIGGER_LEVELS = {1, 4, 8, 14};

void Overrun(SerialPort& port) {
    port.lsr |= LSR_OVERRUN;
    port.newLineStatus |= LSR_OVERRUN;
    EvaluateSerialInterrupts(port, CAUSE_LINE_STATUS);
}

// Puts a transmitted byte straight into the receive side, without the host. The FIFO path counts
// it in rxCount; the other path does not.
void LoopBack(SerialPort& port, uint8_t value) {
    port.charTimeout = CHAR_TIMEOUT_UPDATES;
    // Length bits 0 mean five data bits, FFh >> 3 = 1Fh; length bits 3 keep all eight.
    value &= uint8_t(0xFF >> (3 - (port.lcr & LCR_WORD_LENGTH))); // cut to the word length
    if (port.fifoEnabled) {
        // The guest's FIFO depth is the limit here, not the larger buffer behind it; a byte beyond
        // it is dropped.
        if (port.rxCount >= RECEIVE_FIFO_SIZE) {
            Overrun(port);
        } else {
            // The write index only moves forward, so it can reach the end with few bytes unread:
            // read index 120 and 8 bytes become 0 and 8. With fewer than 16 unread there is room
            // afterwards.
            if (port.rxWrite == RECEIVE_BUFFER_SIZE) CompactReceiveBuffer(port);
            port.receiveBuffer[size_t(port.rxWrite++)] = value;
            port.rxAnnounced = ++port.rxCount;
            // Below the trigger level the byte can be read but raises no interrupt here.
            if (port.rxCount >= port.triggerLevel) {
                port.charTimeout = 0;
                port.newLineStatus |= LSR_DATA_READY;
                EvaluateSerialInterrupts(port, CAUSE_DATA);
            }
        }
    } else {
        // Neither index nor count moves, so a second byte replaces an unread one, and the data
        // ready bit still set from the first marks the overrun.
        port.receiveBuffer[size_t(port.rxRead)] = value;
        if (port.lsr & LSR_DATA_READY) {
            Overrun(port);
        } else {
            port.newLineStatus |= LSR_DATA_READY;
            port.charTimeout = 0;
            EvaluateSerialInterrupts(port, CAUSE_DATA);
        }
    }
    port.lsr |= LSR_DATA_READY;
}

// The status bit, its copy for the interrupt logic and the pending cause go together, so that no
// later evaluation offers data already taken. Callers re-evaluate themselves if the data interrupt
// was being reported.
void ClearDataReady(SerialPort& port) {
    port.lsr &= uint8_t(~LSR_DATA_READY);
    port.newLineStatus &= uint8_t(~LSR_DATA_READY);
    port.pendingCauses &= uint8_t(~CAUSE_DATA);
}

uint8_t Receive(SerialPort& port) {
    port.charTimeout = CHAR_TIMEOUT_UPDATES;
    if (!(port.lsr & LSR_DATA_READY)) return 0;
    if (!port.fifoEnabled) {
        ClearDataReady(port);
        if (Reported(port, IIR_DATA)) EvaluateSerialInterrupts(port, 0);
        // A count of 0 with data ready is a byte LoopBack left at the read index without counting
        // it; TakeReceivedByte would make the count negative.
        return port.rxCount > 0 ? TakeReceivedByte(port) : port.receiveBuffer[size_t(port.rxRead)];
    }
    if (port.rxAnnounced <= 0) return 0;
    const uint8_t value = TakeReceivedByte(port);
    // True for the last announced byte. The buffer may hold more: with 20 bytes and 16 announced,
    // the sixteenth read clears data ready and leaves 4 for a later announcement.
    if (port.rxAnnounced-- == 1) {
        ClearDataReady(port);
        if (Reported(port, IIR_DATA)) EvaluateSerialInterrupts(port, 0);
    } else if (Reported(port, IIR_DATA)) {
        // With a trigger level of 8, the read that leaves 7 bytes withdraws the data cause, though
        // the bytes stay readable.
        if (port.rxCount < port.triggerLevel) {
            port.pendingCauses &= uint8_t(~CAUSE_DATA);
            EvaluateSerialInterrupts(port, 0);
        } else {
            // Still at or above the trigger level, so a timeout report (CCh) becomes a plain data
            // report (C4h).
            port.iir = IIR_FIFO_BITS | IIR_DATA;
        }
    }
    return value;
}

// The value is taken before the error bits are cleared, so a read shows each error once.
uint8_t ReadLineStatus(SerialPort& port) {
    const uint8_t value = LineStatus(port);
    port.lsr &= uint8_t(~LSR_ERRORS);
    port.pendingCauses &= uint8_t(~CAUSE_LINE_STATUS);
    if (Reported(port, IIR_LINE_STATUS)) EvaluateSerialInterrupts(port, 0);
    return value;
}

uint8_t ReadModemStatus(SerialPort& port) {
    // In loopback the lines are the looped-back modem control lines alone.
    uint8_t value = port.msr;
    if (!(port.mcr & MCR_LOOPBACK)) value |= HostModemLines(port);
    // Only the deltas are used up by the read; the lines stay as the base for the next comparison
    // in ModemDeltas.
    port.msr &= MSR_LINES;
    port.pendingCauses &= uint8_t(~CAUSE_MODEM_STATUS);
    if (Reported(port, IIR_MODEM_STATUS)) EvaluateSerialInterrupts(port, 0);
    return value;
}

// Reading acknowledges the transmitter cause, and only when it is the one reported; the other
// causes stay until their own registers are served. The value is copied first because the
// evaluation can change iir.
uint8_t ReadInterruptIdentification(SerialPort& port) {
    uint8_t value = port.iir;
    if (Reported(port, IIR_TRANSMITTER_EMPTY)) {
        port.pendingCauses &= uint8_t(~CAUSE_TRANSMITTER_EMPTY);
        EvaluateSerialInterrupts(port, 0);
    }
    return value;
}

void WriteInterruptEnable(SerialPort& port, uint8_t value) {
    // Only switching the enable bit on counts: 01h to 03h sets threPending, 03h to 03h does not.
    if (!(port.ier & CAUSE_TRANSMITTER_EMPTY) && (value & CAUSE_TRANSMITTER_EMPTY))
        port.threPending = true;
    port.ier = value & IER_BITS;
    EvaluateSerialInterrupts(port, 0);
}

void WriteFifoControl(SerialPort& port, uint8_t value) {
    if (value & FCR_ENABLE) {
        port.fifoEnabled = true;
        // Tests the old fcr, so it must come before the new value is stored: FIFOs switched on
        // start empty, with or without the reset bits.
        if (!(port.fcr & FCR_ENABLE)) ResetSerialFifos(port, true, true);
        port.fcr = uint8_t((value & FCR_KEPT_BITS) | FCR_ENABLE);
        port.iir |= IIR_FIFO_BITS;
        if (value & (FCR_RESET_RECEIVE | FCR_RESET_TRANSMIT))
            ResetSerialFifos(port, value & FCR_RESET_RECEIVE, value & FCR_RESET_TRANSMIT);
        port.triggerLevel = TRIGGER_LEVELS[value >> FCR_TRIGGER_SHIFT];
    } else {
        port.fifoEnabled = false;
        port.fcr &= uint8_t(~FCR_ENABLE);
        port.iir &= uint8_t(~IIR_FIFO_BITS);
        // Bytes of one mode never carry over into the other, whose indices and counts work
        // differently.
        ResetSerialFifos(port, true, true);
    }
}

void WriteLineControl(SerialPort& port, uint8_t value) {
    port.lcr = value;
    if (value & LCR_DLAB) {
        port.dlab = true;
        // Hides the reported interrupt while the divisor is open, C4h becoming C1h; pendingCauses
        // keeps its bits.
        port.iir = uint8_t((port.iir & IIR_FIFO_BITS) | IIR_NONE_PENDING);
    } else {
        port.dlab = false;
        // Divisor bytes are merely stored when written. They reach the host here, once the latch
        // is closed, so it does not see a half-written divisor.
        SendLineSettingsToHost(port);
    }
}

// A written status acts as if the events had happened: set bits raise their causes, clear bits
// withdraw them. Bit 5 alone decides both transmitter bits, so 20h stores 60h and 40h stores 0.
void WriteLineStatus(SerialPort& port, uint8_t value) {
    port.lsr = value & LSR_RECEIVER_BITS;
    uint8_t events = 0;
    if (value & LSR_ERRORS)
        events |= CAUSE_LINE_STATUS;
    else
        port.pendingCauses &= uint8_t(~CAUSE_LINE_STATUS);
    if (value & LSR_DATA_READY)
        events |= CAUSE_DATA;
    else
        port.pendingCauses &= uint8_t(~CAUSE_DATA);
    if (value & LSR_THR_EMPTY) {
        events |= CAUSE_TRANSMITTER_EMPTY;
        port.lsr |= LSR_TRANSMITTER_IDLE;
    } else {
        port.lsr &= uint8_t(~LSR_TRANSMITTER_IDLE);
        port.pendingCauses &= uint8_t(~CAUSE_TRANSMITTER_EMPTY);
        port.threPending = true;
    }
    port.newLineStatus = port.lsr;
    EvaluateSerialInterrupts(port, events);
}

void WriteModemStatus(SerialPort& port, uint8_t value) {
    // Only the deltas can be written; with msr B0h, writing FFh gives BFh.
    port.msr = uint8_t((port.msr & MSR_LINES) | (value & MSR_DELTAS));
    port.newModemStatus = uint8_t(port.msr | (port.newModemStatus & MSR_DELTAS));
    EvaluateSerialInterrupts(port, (port.newModemStatus & MSR_DELTAS) ? CAUSE_MODEM_STATUS : 0);
}

} // namespace

uint8_t LineStatus(SerialPort& port) {
    // The line itself says when the transmitter is empty; the holding
    // register's bit may also have been set by a line status write.
    return uint8_t((port.lsr & ~LSR_TRANSMITTER_EMPTY) | TransmitterStatus(port));
}

void Transmit(SerialPort& port, uint8_t value) {
    // The transmitter is marked busy before the byte moves on, so that nothing the sending sets is
    // wiped afterwards.
    port.threPending = true;
    port.pendingCauses &= uint8_t(~CAUSE_TRANSMITTER_EMPTY);
    port.lsr &= uint8_t(~LSR_TRANSMITTER_IDLE);
    if (Reported(port, IIR_TRANSMITTER_EMPTY)) EvaluateSerialInterrupts(port, 0);

    if (port.mcr & MCR_LOOPBACK)
        LoopBack(port, value);
    else
        TransmitToLine(port, value);
    port.machine->SchedulePoll(SERIAL_POLL_PASSES);
}

// Leaves rxAnnounced and the data ready bit alone; Receive keeps those in step.
uint8_t TakeReceivedByte(SerialPort& port) {
    const uint8_t value = port.receiveBuffer[size_t(port.rxRead++)];
    // Once everything is read the buffer starts again at its beginning, so
    // that the read index always stays inside it.
    if (--port.rxCount == 0) port.rxRead = port.rxWrite = 0;
    return value;
}

void CompactReceiveBuffer(SerialPort& port) {
    std::copy_n(port.receiveBuffer.begin() + port.rxRead, port.rxCount, port.receiveBuffer.begin());
    port.rxRead = 0;
    port.rxWrite = port.rxCount;
}

// The distance from the base is the register offset: 2FDh on COM2 is 5, the line status.
uint8_t SerialPort::PortRead(uint16_t port) {
    return ReadSerialRegister(*this, port - SERIAL_PORT_BASE[size_t(index)]);
}

void SerialPort::PortWrite(uint16_t port, uint8_t value) {
    WriteSerialRegister(*this, port - SERIAL_PORT_BASE[size_t(index)], value);
}

// Overwrites the whole record except the three owner fields. The host pointer must survive, as the
// steps after it purge the host, drop DTR and RTS, and take the current modem lines as the
// starting point without deltas.
void ResetSerialPort(SerialPort& port) {
    SerialPort fresh;
    fresh.machine = port.machine;
    fresh.index = port.index;
    fresh.host = port.host;
    port = fresh;
    ResetSerialFifos(port, true, true);
    SendModemControlToHost(port);
    port.msr = HostModemLines(port);
}

// Empties either direction, including a byte in the holding register or waiting for a retry, then
// the host's queues. The final evaluation comes last so that it sees the causes already withdrawn.
// lineFreeAt stays as it is.
void ResetSerialFifos(SerialPort& port, bool receive, bool transmit) {
    if (receive) {
        port.lsr &= uint8_t(~(LSR_DATA_READY | LSR_ERRORS));
        port.newLineStatus &= uint8_t(~(LSR_DATA_READY | LSR_ERRORS));
        port.rxRead = port.rxWrite = port.rxCount = port.rxAnnounced = 0;
        port.charTimeout = 0;
        port.pendingCauses &= uint8_t(~(CAUSE_DATA | CAUSE_LINE_STATUS));
    }
    if (transmit) {
        port.lsr |= LSR_TRANSMITTER_IDLE;
        port.newLineStatus &= uint8_t(~LSR_TRANSMITTER_IDLE);
        port.txRead = port.txWrite = port.txCount = 0;
        port.threPending = false;
        port.holdingFull = false;
        port.retryByte = false;
        port.pendingCauses &= uint8_t(~CAUSE_TRANSMITTER_EMPTY);
    }
    if (port.host) port.host->Purge(receive, transmit);
    EvaluateSerialInterrupts(port, 0);
}

void WriteModemControl(SerialPort& port, uint8_t value) {
    const uint8_t changed = port.mcr ^ value;
    port.mcr = value & MCR_BITS;
    if (!(value & MCR_LOOPBACK)) {
        if (changed & MCR_LOOPBACK) ResetSerialFifos(port, true, true);
        // Follows OUT2 only outside loopback; in loopback the gate keeps its last state.
        port.interruptGate = value & MCR_OUT2;
        SendModemControlToHost(port);
        return;
    }
    if (changed & MCR_LOOPBACK) {
        // Entering loopback, like leaving it, empties both FIFOs, so that looped bytes and host
        // bytes do not mix.
        ResetSerialFifos(port, true, true);
        SendModemControlToHost(port); // in loopback the host lines are off
    }
    const uint8_t lines =
        uint8_t(((value & MCR_DTR) ? MODEM_DSR : 0) | ((value & MCR_RTS) ? MODEM_CTS : 0) |
                ((value & MCR_OUT1) ? MODEM_RI : 0) | ((value & MCR_OUT2) ? MODEM_DCD : 0));
    const uint8_t deltas = ModemDeltas(port.msr, lines);
    // Earlier deltas are kept until the guest reads them, even if a line has since changed back.
    port.msr = port.newModemStatus = uint8_t(lines | (port.msr & MSR_DELTAS) | deltas);
    if (deltas != 0) EvaluateSerialInterrupts(port, CAUSE_MODEM_STATUS);
}

// Shifting moves each line onto its delta bit and pushes old deltas out. A ring indicator going
// off (40h to 00h) gives 04h; going on, the mask removes that bit and the result is 0.
uint8_t ModemDeltas(uint8_t msr, uint8_t lines) {
    const uint8_t kept = (lines & MODEM_RI) ? uint8_t(MSR_DELTAS & ~MSR_RING_ENDED) : MSR_DELTAS;
    return uint8_t(((msr ^ lines) >> 4) & kept);
}

// The divisor latch swaps offsets 0 and 1 only: divisor 0030h reads as 30h and 00h. Reading the
// data, identification, line status or modem status register changes state, so a read must not be
// repeated or done for display.
uint8_t ReadSerialRegister(SerialPort& port, int offset) {
    switch (offset) {
    case SERIAL_DATA:
        return port.dlab ? LowByte(port.divisor) : Receive(port);
    case SERIAL_IER:
        return port.dlab ? HighByte(port.divisor) : port.ier;
    case SERIAL_IIR_FCR:
        return ReadInterruptIdentification(port);
    case SERIAL_LCR:
        return port.lcr;
    case SERIAL_MCR:
        return port.mcr;
    case SERIAL_LSR:
        return ReadLineStatus(port);
    case SERIAL_MSR:
        return ReadModemStatus(port);
    default:
        return port.scratch;
    }
}

void WriteSerialRegister(SerialPort& port, int offset, uint8_t value) {
    switch (offset) {
    case SERIAL_DATA:
        if (port.dlab)
            SetLowByte(port.divisor, value);
        else
            Transmit(port, value);
        break;
    case SERIAL_IER:
        if (port.dlab)
            SetHighByte(port.divisor, value);
        else
            WriteInterruptEnable(port, value);
        break;
    case SERIAL_IIR_FCR:
        WriteFifoControl(port, value);
        break;
    case SERIAL_LCR:
        WriteLineControl(port, value);
        break;
    case SERIAL_MCR:
        WriteModemControl(port, value);
        break;
    case SERIAL_LSR:
        WriteLineStatus(port, value);
        break;
    case SERIAL_MSR:
        WriteModemStatus(port, value);
        break;
    default:
        port.scratch = value;
        break;
    }
}

} // namespace vemlo
