// The overlay pass's device side: the screen-text font and queue, subtitles.
// TextDraw and TextFontCreate (KX) are declared in kxlib/draw.h. Main thread
// only.
#pragma once

#include <windows.h>
#include <d3dx9.h>

#include <cstdint>
#include <vector>

#include "render/text_queue.h"

namespace KXL {

// The 2D layers of the frame, the program's UserDraw, the screen text and
// the fade; only SceneRender calls it, inside the scene.
void OverlayDraw();
// Draws the queued screen text (making the font when there is none) and
// empties the queue.
void TextQueueDraw();

// Releases the screen-text font; the next TextQueueDraw makes it again (and
// with it the screen scale for the back buffer of that time). Called around
// every device reset and when the device is released.
void ScreenTextFontRelease();
// The device resource that releases it.
class DeviceResource;
DeviceResource& ScreenTextFontResource();
// The font in force (null when it could not be made or was released) and its
// size.
ID3DXFont* ScreenTextFontGet();
float ScreenTextFontSize();
// How many times the font has been made (for tests of the remakes).
uint32_t ScreenTextFontMakes();

// The queued entries, in order (emptied by every TextQueueDraw).
const std::vector<TextEntry>& ScreenTextQueue();

}  // namespace KXL
