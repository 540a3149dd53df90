// The serial ports' state section: both UARTs with their FIFOs. The host
// side is not the state's: each port keeps the connection its settings made
// in this process, and gets the restored line settings and modem lines.
#include "bios/SerialPorts.h"

#include "machine/Machine.h"

namespace vemlo {

namespace {

// lineFreeAt is saved as the bit units until the line is free.
struct SerialRecord {
    std::array<SerialPort, SERIAL_PORT_COUNT> ports;
    uint32_t sinceLastUpdate = 0; // ms
};

template <class Io> void Transfer(Io& io, SerialPort& p) {
    io.Bytes(p.receiveBuffer);
    io.Bytes(p.transmitFifo);
    // Unread bytes are [rxRead, rxRead + rxCount) of the buffer.
    io.Below(p.rxRead, RECEIVE_BUFFER_SIZE);
    io.Within(p.rxWrite, 0, RECEIVE_BUFFER_SIZE);
    io.Within(p.rxCount, 0, RECEIVE_BUFFER_SIZE - p.rxRead);
    io.Within(p.rxAnnounced, 0, RECEIVE_FIFO_SIZE);
    io.Within(p.triggerLevel, 1, RECEIVE_FIFO_SIZE);
    io.Value(p.rxBackoff);
    io.Value(p.charTimeout);
    io.Below(p.txRead, TRANSMIT_FIFO_SIZE);
    io.Below(p.txWrite, TRANSMIT_FIFO_SIZE);
    io.Within(p.txCount, 0, TRANSMIT_FIFO_SIZE);
    io.Value(p.modemPoll);
    // At most a full FIFO, the holding register and the character on the
    // line at the slowest rate (divisor 65536, twelve bit times).
    io.Within(p.lineFreeAt, uint64_t(0), uint64_t(65536) * 12 * (TRANSMIT_FIFO_SIZE + 2));
    for (bool* flag : {&p.threPending, &p.holdingFull, &p.retryByte, &p.interruptGate,
                       &p.irqOutstanding, &p.irqInService, &p.fifoEnabled, &p.dlab})
        io.Value(*flag);
    io.Value(p.divisor);
    for (uint8_t* value : {&p.thr, &p.ier, &p.iir, &p.pendingCauses, &p.fcr, &p.lcr, &p.mcr, &p.lsr,
                           &p.msr, &p.newLineStatus, &p.newModemStatus, &p.scratch})
        io.Value(*value);
}

template <class Io> void Transfer(Io& io, SerialRecord& r) {
    for (SerialPort& port : r.ports)
        Transfer(io, port);
    io.Value(r.sinceLastUpdate);
}

} // namespace

void SerialPorts::AddStateSection() {
    machine_.States.AddRecord<SerialRecord>(
        "COM ",
        [this] {
            MachineLockGuard guard(machine_.Lock);
            SerialRecord record{ports_, machine_.NowMs() - lastUpdate_};
            for (SerialPort& port : record.ports) {
                const uint64_t now = LineNow(port);
                port.lineFreeAt = port.lineFreeAt > now ? port.lineFreeAt - now : 0;
            }
            return record;
        },
        [this](const SerialRecord& r) {
            MachineLockGuard guard(machine_.Lock);
            for (size_t index = 0; index < ports_.size(); ++index) {
                SerialPort& port = ports_[index];
                Machine* machine = port.machine;
                HostSerialDevice* host = port.host;
                port = r.ports[index];
                port.machine = machine;
                port.index = int(index);
                port.host = host;
                port.lineFreeAt += LineNow(port);
                SendLineSettingsToHost(port);
                SendModemControlToHost(port);
            }
            lastUpdate_ = machine_.NowMs() - r.sinceLastUpdate;
        });
}

} // namespace vemlo
