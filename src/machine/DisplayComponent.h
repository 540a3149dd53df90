// The one video subsystem. ConfigureDisplay runs on the user-interface thread
// at the start only (not on restart); the rest at every hardware
// initialisation, on the emulation thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace vemlo {

class Machine;

class DisplayComponent {
  public:
    virtual bool ConfigureDisplay(Machine&) { return true; }
    virtual bool InitVideo(Machine&) { return true; }
    virtual bool InitHostGraphics(Machine&) { return true; }
    // Text through the video BIOS's teletype output (banner, boot failure).
    virtual void WriteText(Machine&, std::string_view /*text*/, uint8_t /*attribute*/) {}
    virtual void RedrawScreen(Machine&) {}
    virtual void CycleZoom(Machine&) {}

  protected:
    ~DisplayComponent() = default;
};

} // namespace vemlo
