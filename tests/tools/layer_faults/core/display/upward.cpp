#include "core/system/clock.h"
#include "render/frame.h"
