// The redirector installed into a machine: its two services are registered
// at every ROM build (which also empties its tables), and a restart or the
// teardown detaches every drive.
#pragma once

#include "host/HostPaths.h"
#include "hostshare/Redirector.h"
#include "machine/RedirectorComponent.h"

#include <functional>

namespace vemlo {

class Machine;

class HostShare final : public RedirectorComponent {
  public:
    explicit HostShare(Machine& machine);
    HostShare(const HostShare&) = delete;
    HostShare& operator=(const HostShare&) = delete;

    // floppies lists the emulated floppies' images; closeDisks closes every
    // disk drive when the redirector is released.
    void Install(FloppyImageQuery floppies, std::function<void()> closeDisks);

    Redirector& GetRedirector() { return redirector_; }

  private:
    void ResetRedirector(Machine& m) override;
    void ReleaseRedirector(Machine&) override;

    std::function<void()> closeDisks_;
    Machine& machine_;
    HostPathMap paths_;
    Redirector redirector_;
};

} // namespace vemlo
