// The result of one run as one JSON record (--report), so that a job runner
// driving many runs (GNU parallel, a cluster scheduler) can read each
// outcome without parsing the runner's text output.
#pragma once

#include "vemlo-run/RunResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

struct DisplaySurface;

// FNV-1a (64 bits) over the surface's size and the colour of every pixel, so
// that two runs that show the same picture give the same value whatever the
// surface's depth or palette order.
uint64_t ScreenPictureHash(const DisplaySurface& surface);

// FNV-1a (64 bits) over bytes: a disk image's identity in a record file.
uint64_t ImageHash(const std::vector<uint8_t>& bytes);

// The word the record gives for how a run ended.
std::string_view OutcomeName(RunOutcome outcome);

// Checks, before the run, that the record can be written there (the file is
// created if missing, nothing in it changed yet).
bool ReportWritable(const std::string& path, std::string& error);
bool WriteRunReport(const std::string& path, const RunResult& result,
                    const std::optional<std::string>& screenshot, std::string& error);

} // namespace vemlo
