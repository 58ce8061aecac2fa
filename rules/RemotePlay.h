// A play or a pass as a remote chair sends it to the table host: the bytes of
// the request are decoded, bound to the sender's seat and checked by the
// referee before anything is applied.
#pragma once

#include <cstdint>

#include "rules/MainGameRules.h"

// Restores a play request of `size` bytes (64 + 4 x count) received from the
// session seated at `senderChair` into `out` and checks it: the record must
// name that chair, its seated player and this table's room and number, and
// the referee must accept the play. `out` keeps only those words and the
// combination. True when `out` may be applied.
bool AcceptPlayRequest(CMainGameRules& rules, int32_t senderChair, const void* data, int32_t size,
                       PlayRecord* out);

// The same for a pass, whose request is the whole 56-byte record.
bool AcceptPassRequest(CMainGameRules& rules, int32_t senderChair, const void* data, int32_t size,
                       PassRecord* out);
