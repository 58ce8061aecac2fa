/*
 * Holds the out-of-line destructor, which anchors the class's vtable here.
 */
#include "rules/TablePlayer.h"

TablePlayer::~TablePlayer() = default;
