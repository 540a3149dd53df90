// Memory from the host for large blocks that are mostly never touched: the
// guest's address space, and what the host can still give expanded memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemlo {

// A zero-filled block that the host commits page by page as it is touched;
// nullptr when the host refuses it.
uint8_t* ReserveHostBlock(size_t bytes);
// Gives the block's pages back to the host; the block reads zero afterwards.
void ZeroHostBlock(uint8_t* block, size_t bytes);
void ReleaseHostBlock(uint8_t* block, size_t bytes);

// The physical memory the host has free now, in bytes; 0 when it cannot tell.
uint64_t HostAvailableMemory();

} // namespace vemlo
