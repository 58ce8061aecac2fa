// Texts that come from outside (names from markup, paths) made safe for one
// line of a log: control bytes, which could end the line and forge the next,
// are written as \xNN. GBK characters never contain a control byte, so they
// pass as they are.
#pragma once

#include <string>
#include <string_view>

std::string EscapeControlBytes(std::string_view text);
