// A host serial device as an emulated UART drives it: bytes in without ever
// waiting, one byte out with a bounded wait, the line settings, the break and
// the modem lines. The terminal devices implement it; tools plug in devices of
// their own (the runner's standard-output stand-in for COM1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemlo {

enum class SerialParity : uint8_t { None, Odd, Even, Mark, Space };

struct SerialLineSettings {
    uint32_t baud = 2400;
    int dataBits = 8; // 5..8
    SerialParity parity = SerialParity::None;
    bool extraStopBits = false; // one and a half for 5 data bits, else two

    friend bool operator==(const SerialLineSettings&, const SerialLineSettings&) = default;
};

// The modem input lines, at the bit positions of the UART's modem status register.
inline constexpr uint8_t MODEM_CTS = 0x10;
inline constexpr uint8_t MODEM_DSR = 0x20;
inline constexpr uint8_t MODEM_RI = 0x40;
inline constexpr uint8_t MODEM_DCD = 0x80;
// What a device that cannot report its lines counts as: a null-modem cable
// with its handshake lines tied, so that transmission works.
inline constexpr uint8_t MODEM_LINES_TIED = MODEM_CTS | MODEM_DSR | MODEM_DCD;

class HostSerialDevice {
  public:
    virtual ~HostSerialDevice() = default;

    // Up to size bytes that have arrived; 0 at once when none have.
    virtual size_t Read(uint8_t* buffer, size_t size) = 0;
    // Sends one byte; waits at most about one character time for the device
    // to take it. False when it did not.
    virtual bool WriteByte(uint8_t value) = 0;
    virtual void SetLineSettings(const SerialLineSettings& settings) = 0;
    virtual void SetBreak(bool on) = 0;
    virtual void SetDtr(bool on) = 0;
    virtual void SetRts(bool on) = 0;
    // CTS, DSR, RI and DCD (MODEM_*).
    virtual uint8_t ModemLines() = 0;
    // Drops what waits in the device's receive and/or transmit buffer.
    virtual void Purge(bool receive, bool transmit) = 0;
};

} // namespace vemlo
