// Everything a game includes.
#pragma once

#include "kxlib/hooks.h"
#include "kxlib/kx.h"
