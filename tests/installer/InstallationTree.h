// The desktop side of an installation, made by a test in the current
// directory: builds of Vemlo-CE per device class, version and processor, the
// optional game-display library, and the system disk image.
#pragma once

#include "handheld/HandheldFolder.h"

#include <string>

namespace vemlo::test {

// Handheld\<folder>\VemloCE.EXE.<processor> holding `program`, and when
// withGameDisplay the GX.dll.<processor> beside it holding `library`.
void AddBuild(const std::string& folder, const std::string& processor, const std::string& program,
              bool withGameDisplay, const std::string& library = "game display library");
void AddSystemImage(const std::string& image = "system disk image");

} // namespace vemlo::test
