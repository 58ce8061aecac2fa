// Hardware addresses of the machine's Ethernet adapters, from which the game
// frame builds its machine identifier.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the address of every Ethernet adapter, in the system's order, into
// `buffer` while the whole address still fits in `size` bytes. Gives the
// number of addresses copied, or -1 when the adapter list could not be read.
int GetEthernetMacs(uint8_t* buffer, size_t size);
