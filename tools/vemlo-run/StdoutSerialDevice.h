// The runner's stand-in COM1 host (--com1-stdout): what the guest sends goes
// to standard output, nothing ever arrives, and the modem lines are tied on,
// so the UART in front of it always sends.
#pragma once

#include "host/HostSerialDevice.h"

#include <cstdio>

namespace vemlo {

class StdoutSerialDevice final : public HostSerialDevice {
  public:
    size_t Read(uint8_t*, size_t) override { return 0; }
    bool WriteByte(uint8_t value) override { return std::fputc(value, stdout) != EOF; }
    void SetLineSettings(const SerialLineSettings&) override {}
    void SetBreak(bool) override {}
    void SetDtr(bool) override {}
    void SetRts(bool) override {}
    uint8_t ModemLines() override { return MODEM_LINES_TIED; }
    void Purge(bool, bool) override {}
};

} // namespace vemlo
