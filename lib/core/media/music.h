// The DirectMusic engine: a loader and a performance with a dynamic stereo
// default audio path, registered for segment notifications. Nothing loads or
// plays a segment; music here is the started engine. `MusicInit` creates the
// one `MusicManager`, which owns its COM objects until `MusicTerm`.
#pragma once

#include <windows.h>
#include <dmusici.h>
#include <dsound.h>

#include <cstdint>

namespace KXL {

class MusicManager {
 public:
  // Initialises COM for the calling thread.
  MusicManager();
  ~MusicManager();
  MusicManager(const MusicManager&) = delete;
  MusicManager& operator=(const MusicManager&) = delete;

  // Creates the loader and the performance and initialises the performance's
  // audio with `path_type` as the default audio path and `channels`
  // performance channels (`flag` 0: no DirectSound object is handed back).
  // Reads the 3D listener of the default path's primary buffer when there is
  // one. Returns the first failing call's error, else 0.
  HRESULT Init(HWND window, DWORD channels, DWORD path_type, DWORD flag);
  // The performance's default audio path (a reference the caller releases),
  // null without a performance.
  IDirectMusicAudioPath8* AudioPathGet();
  // Releases the loader, the listener and the performance (stopped and closed
  // down first), then uninitialises COM if the constructor initialised it.
  void Release();

  int32_t ComInitialized = 0;
  IDirectMusicLoader8* Loader = nullptr;
  IDirectMusicPerformance8* Performance = nullptr;
  IDirectSound3DListener* Listener = nullptr;  // may stay null
  DS3DLISTENER ListenerParams{};
};

// A playing segment; no operation makes one, MusicTerm deletes it if there is.
struct MusicSegment {
  IDirectMusicSegment8* Segment = nullptr;
  ~MusicSegment();
};

// --- inspection and test seams (not used by the library itself) ---
MusicManager* MusicManagerGet();
HANDLE MusicEventGet();
using ComCreateFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
// Replaces CoCreateInstance for the music objects; null restores it.
void MusicComCreateSet(ComCreateFn fn);

}  // namespace KXL
