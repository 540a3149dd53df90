/*
 * Gathers the settings problems of a start into one list and shows the user those not yet shown by
 * the same report object.
 */
#include "pc/SettingsProblems.h"

#include "bios/SerialPorts.h"
#include "host/SettingsTable.h"
#include "machine/UserInterface.h"

namespace vemlo {

std::vector<std::string> CollectSettingsProblems(const SettingsStore& settings,
                                                 const SerialPorts& serial) {
    std::vector<std::string> problems = settings::OutOfRangeSettings(settings);
    problems.insert(problems.end(), serial.HostPortProblems().begin(),
                    serial.HostPortProblems().end());
    return problems;
}

void SettingsProblemReport::ShowNew(UserInterface& ui, const std::vector<std::string>& problems) {
    std::vector<std::string> fresh;
    for (const std::string& problem : problems) {
        // insert reports false in second for a text already in the set, so a repeat is skipped,
        // even within one list.
        if (shown_.insert(problem).second) fresh.push_back(problem);
    }
    if (fresh.empty()) return;
    // A single problem stands alone without the heading; two give the heading and then two lines.
    std::string text =
        fresh.size() == 1 ? std::string() : "Settings that cannot be used as they are:\n";
    for (size_t i = 0; i < fresh.size(); ++i)
        text += (i == 0 ? "" : "\n") + fresh[i];
    ui.ShowMessageBox(text, "Vemlo-PC", MessageIcon::Warning, MessageButtons::Ok);
}

} // namespace vemlo
