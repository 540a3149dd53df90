// What of the settings a start could not use as they are: stored values out
// of the range their readers hold them to, and serial devices that cannot be
// opened (with the host's reason). Collected in one place for every
// front-end, and each problem named to the user once per program run,
// through the user interface's message box (a dialog in the desktop program,
// standard error in the runner).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace vemlo {

class SerialPorts;
class SettingsStore;
class UserInterface;

// The problems as the last start found them, one line each.
std::vector<std::string> CollectSettingsProblems(const SettingsStore& settings,
                                                 const SerialPorts& serial);

class SettingsProblemReport {
  public:
    // Shows the problems not shown before, all in one message.
    void ShowNew(UserInterface& ui, const std::vector<std::string>& problems);

  private:
    std::set<std::string> shown_;
};

} // namespace vemlo
