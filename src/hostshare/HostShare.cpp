/*
 * Ties the redirector to one machine: Install makes this object the machine's redirector
 * component, through which the reset and release hooks are reached.
 */
#include "hostshare/HostShare.h"

#include "machine/Machine.h"
#include "machine/NativeServices.h"

namespace vemlo {

// The redirector is built on paths_, so paths_ must stay declared before it.
HostShare::HostShare(Machine& machine)
    : machine_(machine), paths_(machine.Settings), redirector_(paths_) {}

void HostShare::Install(FloppyImageQuery floppies, std::function<void()> closeDisks) {
    redirector_.floppyImages = std::move(floppies);
    closeDisks_ = std::move(closeDisks);
    machine_.Components.Redirector = this;
    redirector_.AddStateSection(machine_.States);
}

void HostShare::ResetRedirector(Machine& m) {
    redirector_.Reset();
    RegisterBiosService(m.Services, DRIVER_SERVICE_TRAP,
                        ServiceOf<&Redirector::DriverService>(redirector_));
    RegisterBiosService(m.Services, REDIRECTOR_ENTRY_TRAP,
                        ServiceOf<&Redirector::RedirectorEntry>(redirector_));
}

// closeDisks_ is empty until Install has supplied it, hence the test.
void HostShare::ReleaseRedirector(Machine&) {
    redirector_.Reset();
    if (closeDisks_) closeDisks_();
}

} // namespace vemlo
