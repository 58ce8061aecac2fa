// Counts heap allocations: this program replaces the global operator new.
#pragma once

#include <cstdint>

uint64_t HeapAllocations();
