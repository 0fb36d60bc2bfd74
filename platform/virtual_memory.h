#pragma once
// Host address space for the guest: reservations without access, pages made
// accessible on demand, and one shared section that can be mapped at two places.

#include <cstddef>
#include <cstdint>

namespace qv::platform {

// Reserves `size` bytes without access near `hint` (0: anywhere); null on failure.
// A non-zero hint must be honoured exactly or the call fails.
uint8_t* ReserveAddressSpace(uintptr_t hint, size_t size);
void ReleaseAddressSpace(uint8_t* base, size_t size);

// Makes pages read-write (contents of already accessible pages are kept).
bool CommitPages(uint8_t* address, size_t size);
// Drops the pages' contents and makes them inaccessible.
void DecommitPages(uint8_t* address, size_t size);

// A shared memory object; -1 on failure. Never closed by the program.
int CreateSection(size_t size);
// Maps the whole section read-write exactly at `address`, inside a reservation that has no
// committed pages yet (Windows: the address and the size on 64 KiB boundaries).
bool MapSectionAt(int section, uint8_t* address, size_t size);

}  // namespace qv::platform
