#pragma once
// The save's timestamp type lives in core/ now, beside the player state the run reads.
#include "core/Timestamp.h"
