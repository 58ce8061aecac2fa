// The engine run log "GameRun.log" in the program folder: emptied at every
// engine start, then one time-stamped line per entry
// ("yyyy/mm/dd     hh:mm:ss     <text>\r\n").
#pragma once

// Empties the log and writes its first line, "GameCore Start".
void StartRunLog();
// Appends one line; the text is cut at 1023 bytes. Outside texts (resource
// names, paths) go in as arguments, never as the format. A log that cannot be
// opened loses the line.
void WriteRunLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
