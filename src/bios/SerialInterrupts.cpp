// When the UART raises its IRQ, what the interrupt identification register
// reports, and the status bits that wait to be merged into lsr and msr.
#include "bios/SerialPort.h"

#include "machine/Machine.h"

namespace vemlo {

namespace {

void MergeStatus(SerialPort& port) {
    uint8_t& causes = port.pendingCauses;
    if (port.newLineStatus & LSR_ERRORS) {
        port.lsr |= port.newLineStatus & LSR_ERRORS;
        port.newLineStatus &= uint8_t(~LSR_ERRORS);
        causes |= CAUSE_LINE_STATUS;
    } else if (!(port.lsr & LSR_ERRORS)) {
        causes &= uint8_t(~CAUSE_LINE_STATUS);
    }
    // With the divisor latch selected, data and transmitter events wait.
    if ((port.newLineStatus & LSR_DATA_READY) && !port.dlab) {
        port.lsr |= LSR_DATA_READY;
        port.newLineStatus &= uint8_t(~LSR_DATA_READY);
        causes |= CAUSE_DATA;
        port.charTimeout = 0;
    } else if (!(port.lsr & LSR_DATA_READY)) {
        causes &= uint8_t(~CAUSE_DATA);
    }
    if ((port.newLineStatus & LSR_THR_EMPTY) && !port.dlab) {
        port.lsr |= LSR_TRANSMITTER_IDLE;
        port.newLineStatus &= uint8_t(~LSR_TRANSMITTER_IDLE);
        causes |= CAUSE_TRANSMITTER_EMPTY;
    } else if (!(port.lsr & LSR_THR_EMPTY)) {
        causes &= uint8_t(~CAUSE_TRANSMITTER_EMPTY);
    }
    if (port.newModemStatus & MSR_DELTAS) {
        port.msr = uint8_t(port.newModemStatus | (port.msr & MSR_DELTAS));
        port.newModemStatus &= MSR_LINES;
        causes |= CAUSE_MODEM_STATUS;
    } else if (!(port.msr & MSR_DELTAS)) {
        causes &= uint8_t(~CAUSE_MODEM_STATUS);
    }
}

// The cause reported among the active ones: line status, then data, then
// transmitter empty, then modem status. 0 when none is active.
uint8_t ReportedCause(uint8_t active) {
    for (uint8_t cause :
         {CAUSE_LINE_STATUS, CAUSE_DATA, CAUSE_TRANSMITTER_EMPTY, CAUSE_MODEM_STATUS})
        if (active & cause) return cause;
    return 0;
}

uint8_t IdentificationOf(const SerialPort& port, uint8_t cause) {
    const uint8_t fifoBits = port.iir & IIR_FIFO_BITS;
    switch (cause) {
    case CAUSE_LINE_STATUS:
        return uint8_t(fifoBits | IIR_LINE_STATUS);
    case CAUSE_DATA:
        if (!port.fifoEnabled) return IIR_DATA;
        // The character time-out of bytes below the trigger level.
        if (port.rxCount < port.triggerLevel) return IIR_FIFO_BITS | IIR_TIMEOUT | IIR_DATA;
        return uint8_t(IIR_FIFO_BITS | IIR_DATA | (port.iir & IIR_TIMEOUT));
    case CAUSE_TRANSMITTER_EMPTY:
        return uint8_t(fifoBits | IIR_TRANSMITTER_EMPTY);
    case CAUSE_MODEM_STATUS:
        return uint8_t(fifoBits | IIR_MODEM_STATUS);
    default:
        return uint8_t(fifoBits | IIR_NONE_PENDING);
    }
}

} // namespace

void EvaluateSerialInterrupts(SerialPort& port, uint8_t events) {
    if (port.dlab) events &= uint8_t(~(CAUSE_DATA | CAUSE_TRANSMITTER_EMPTY));
    if (!port.irqOutstanding && port.interruptGate &&
        ((events | port.pendingCauses) & port.ier) != 0) {
        port.irqOutstanding = true;
        port.machine->RaiseIrq(SERIAL_PORT_IRQ[size_t(port.index)]);
        return;
    }
    MergeStatus(port);
    port.iir = IdentificationOf(port, ReportedCause(port.ier & port.pendingCauses));
}

void AcknowledgeSerialIrq(SerialPort& port) {
    port.irqInService = true;
    MergeStatus(port);
    const uint8_t cause = ReportedCause(port.ier & port.pendingCauses);
    if (cause == 0) {
        port.iir = uint8_t((port.iir & IIR_FIFO_BITS) | IIR_NONE_PENDING);
        return;
    }
    port.iir = IdentificationOf(port, cause);
    port.pendingCauses &= uint8_t(~cause);
}

void EndSerialIrq(SerialPort& port) {
    port.machine->SchedulePoll(SERIAL_POLL_PASSES);
    port.irqOutstanding = false;
    port.irqInService = false;
}

} // namespace vemlo
