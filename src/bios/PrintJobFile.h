// A finished print job as a file of its own: plain text (printable
// characters, tabs, line and page breaks) becomes UTF-8 in a ".txt" file,
// anything else (printer commands, graphics) is kept byte for byte in a
// ".prn" file. Names carry the time of the job and never replace a file.
#pragma once

#include "host/Clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vemlo {

// True when the bytes are plain CP437 text as a printer gets it.
bool IsPlainText(const std::vector<uint8_t>& bytes);

// What a file holds for the job: UTF-8 for plain text (an end-of-file mark
// at the end dropped), else the bytes themselves.
std::string PrintJobContents(const std::vector<uint8_t>& bytes);

// Writes the job into folder (made when missing) as
// "print-YYYYMMDD-HHMMSS[-n].txt|.prn"; the path written, or empty with
// error set.
std::string SavePrintJob(const std::string& folder, const std::vector<uint8_t>& bytes,
                         const CalendarTime& time, std::string& error);

} // namespace vemlo
