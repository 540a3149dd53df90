// What the UART passes to its host device: line settings, break, DTR and
// RTS, and bytes; and what it reads back of the modem lines.
#include "bios/SerialPort.h"

#include "host/HostSerialDevice.h"

namespace vemlo {

namespace {

SerialLineSettings LineSettingsOf(uint16_t divisor, uint8_t lcr) {
    SerialLineSettings settings;
    settings.baud = SERIAL_DIVISOR_CLOCK / (divisor == 0 ? 1 : divisor);
    settings.dataBits = (lcr & 3) + 5;
    switch ((lcr >> 3) & 7) {
    case 1:
        settings.parity = SerialParity::Odd;
        break;
    case 3:
        settings.parity = SerialParity::Even;
        break;
    case 5:
        settings.parity = SerialParity::Mark;
        break;
    case 7:
        settings.parity = SerialParity::Space;
        break;
    default:
        settings.parity = SerialParity::None;
        break;
    }
    settings.extraStopBits = lcr & LCR_STOP_BITS;
    return settings;
}

} // namespace

void SendLineSettingsToHost(SerialPort& port) {
    if (!port.host) return;
    port.host->SetLineSettings(LineSettingsOf(port.divisor, port.lcr));
    port.host->SetBreak(port.lcr & LCR_BREAK);
    SendModemControlToHost(port);
}

void SendModemControlToHost(SerialPort& port) {
    if (!port.host) return;
    // In loopback the modem control lines stay inside the UART.
    const bool loopback = port.mcr & MCR_LOOPBACK;
    port.host->SetDtr(!loopback && (port.mcr & MCR_DTR));
    port.host->SetRts(!loopback && (port.mcr & MCR_RTS));
}

bool SendToHost(SerialPort& port, uint8_t value) {
    return !port.host || port.host->WriteByte(value);
}

uint8_t HostModemLines(SerialPort& port) {
    return port.host ? uint8_t(port.host->ModemLines() & MSR_LINES) : 0;
}

} // namespace vemlo
