// Host key and pointer messages fed to a running machine the way the display
// window sends them: keys through the keyboard translation, with the host's
// key state kept to match, pointer messages to the display's installed mouse
// operation. A key waits until the guest has taken the keys before it, so
// that none is lost however slowly the guest reads; what feeds a replay and
// what records one wait alike, so that both deliver at the same points.
#pragma once

#include "pc/KeyScriptStep.h"

#include <cstdint>
#include <set>

namespace vemlo {

class BiosDevices;
struct Display;

class InputFeeder {
  public:
    InputFeeder(BiosDevices& devices, Display& display) : devices_(devices), display_(display) {}

    // The guest has taken the keys before a MESSAGE step: the scan code queue
    // empty, and then (only then: a key still queued may yet fill it) room for
    // its word in the BIOS buffer, which would otherwise drop it with a beep.
    // Always true for a MOUSE step. Only the feeder fills the queue, and the
    // guest only empties the buffer, so both still hold at Deliver.
    bool Ready(const KeyScriptStep& step);
    // Sends a MESSAGE or MOUSE step now; the caller holds the MachineLock.
    void Deliver(const KeyScriptStep& step);

  private:
    void HoldKey(uint32_t vk, bool down);

    BiosDevices& devices_;
    Display& display_;
    // The host keys held down, as the host would report them.
    std::set<uint32_t> keysDown_;
};

} // namespace vemlo
