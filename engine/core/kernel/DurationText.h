// Clock texts of a duration, as the replay board shows its time.
#pragma once

#include <cstdint>
#include <string>

// "mm:ss" up to and including one hour, "hh:mm:ss" above.
std::string FormatDuration(uint32_t ms);
