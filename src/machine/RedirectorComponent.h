// The shared-folder redirector: reset at every ROM build, released at restart
// and teardown.
#pragma once

namespace vemlo {

class Machine;

class RedirectorComponent {
  public:
    virtual void ResetRedirector(Machine&) = 0;
    virtual void ReleaseRedirector(Machine&) = 0;

  protected:
    ~RedirectorComponent() = default;
};

} // namespace vemlo
