/*
 * Writes short text files in place of real builds and of the system image, under whatever
 * directory is current at the call, in the folders the load script copies from.
 */
#include "installer/InstallationTree.h"

namespace vemlo::test {

void AddBuild(const std::string& folder, const std::string& processor, const std::string& program,
              bool withGameDisplay, const std::string& library) {
    const std::filesystem::path build = std::filesystem::current_path() / "Handheld" / folder;
    WriteText(build / ("VemloCE.EXE." + processor), program);
    if (withGameDisplay) WriteText(build / ("GX.dll." + processor), library);
}

void AddSystemImage(const std::string& image) {
    WriteText(std::filesystem::current_path() / "Images" / "VemloCE_SYS.dsk", image);
}

} // namespace vemlo::test
