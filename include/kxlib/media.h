// The music (DirectMusic engine) and media-playback (MCI window) operations
// of KX.
#pragma once

#include <cstdint>

namespace KXL {

// The music and media family of `KX`.
struct MediaApi {
  // Starts DirectMusic; when it is not available music is simply absent.
  void MusicInit();
  // Shuts DirectMusic down; safe without MusicInit.
  void MusicTerm();
  // Plays a media file in a child window of the main window, sized to it.
  // Called with the name of the file already in the media window it returns
  // true and changes nothing, except that a looping file that reached its
  // end starts again. While a file whose extension is exactly "AVI", "MPG",
  // "WMV" or "ASX" plays, the scene is neither animated nor presented. False
  // when the file cannot be played or its name has 260 characters or more.
  bool MediaPlay(const char* file, uint8_t loop);
  // Stops and closes the media window.
  void MediaStop();
};

}  // namespace KXL
