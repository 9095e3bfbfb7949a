#include "anim2d/sprite.h"
