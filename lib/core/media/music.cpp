/*
 * Starts and stops the DirectMusic engine kept in file-level state. MusicInit makes the
 * notification event and the one MusicManager, whose Init creates the loader and the performance
 * through ComCreate, sets up audio and reads the listener. MusicTerm deletes any segment, releases
 * the manager and closes the event. The getters and the creation seam read or replace that same
 * state.
 */
#include "core/media/music.h"

#include "kxlib/kx.h"

#include "core/display/app_window.h"
#include "core/system/com_release.h"

namespace KXL {

namespace {

MusicManager* g_music = nullptr;
MusicSegment* g_current_segment = nullptr;
HANDLE g_notify_event = nullptr;  // auto-reset, unnamed; signalled by segment notifications
ComCreateFn g_com_create = nullptr;

// Uses the seam when one is set, so tests can supply the objects; otherwise CoCreateInstance,
// always in-process and without aggregation.
HRESULT ComCreate(REFCLSID clsid, REFIID iid, void** out) {
  ComCreateFn create = g_com_create ? g_com_create : CoCreateInstance;
  return create(clsid, nullptr, CLSCTX_INPROC, iid, out);
}

}  // namespace

MusicManager::MusicManager() { ComInitialized = SUCCEEDED(CoInitialize(nullptr)) ? 1 : 0; }

MusicManager::~MusicManager() { Release(); }

HRESULT MusicManager::Init(HWND window, DWORD channels, DWORD path_type, DWORD flag) {
  HRESULT hr = ComCreate(CLSID_DirectMusicLoader, IID_IDirectMusicLoader8,
                         reinterpret_cast<void**>(&Loader));
  // A failed creation may leave the out pointer unspecified, so it is nulled and Release then
  // skips it.
  if (FAILED(hr)) {
    Loader = nullptr;
    return hr;
  }
  hr = ComCreate(CLSID_DirectMusicPerformance, IID_IDirectMusicPerformance8,
                 reinterpret_cast<void**>(&Performance));
  if (FAILED(hr)) {
    Performance = nullptr;
    return hr;
  }
  // `flag` 0 asks for no DirectSound object back.
  (void)flag;
  hr = Performance->InitAudio(nullptr, nullptr, window, path_type, channels, DMUS_AUDIOF_ALL,
                              nullptr);
  if (FAILED(hr)) return hr;

  // The listener is optional: with no default path, or no 3D listener on its primary buffer, Init
  // still returns 0 with Listener null.
  if (IDirectMusicAudioPath8* path = AudioPathGet()) {
    if (SUCCEEDED(path->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_All_Objects, 0,
                                        IID_IDirectSound3DListener,
                                        reinterpret_cast<void**>(&Listener)))) {
      ListenerParams.dwSize = sizeof(ListenerParams);
      Listener->GetAllParameters(&ListenerParams);
    } else {
      Listener = nullptr;
    }
    path->Release();
  }
  return 0;
}

IDirectMusicAudioPath8* MusicManager::AudioPathGet() {
  if (!Performance) return nullptr;
  IDirectMusicAudioPath8* path = nullptr;
  if (FAILED(Performance->GetDefaultAudioPath(&path))) return nullptr;
  return path;
}

// COM is uninitialised last, after every interface is released and the performance is closed down.
// Performance and ComInitialized are reset, so when the destructor calls Release again after
// MusicTerm's call, it skips both.
void MusicManager::Release() {
  ComRelease(Loader);
  ComRelease(Listener);
  if (Performance) {
    Performance->Stop(nullptr, nullptr, 0, 0);
    Performance->CloseDown();
    Performance->Release();
    Performance = nullptr;
  }
  if (ComInitialized) {
    CoUninitialize();
    ComInitialized = 0;
  }
}

MusicSegment::~MusicSegment() {
  if (Segment) Segment->Release();
}

void MediaApi::MusicInit() {
  // Re-initialising tears down the previous engine and event first, so at most one of each exists.
  if (g_music || g_notify_event) MusicTerm();
  g_notify_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  g_music = new MusicManager();
  // Segment notifications are registered only when the engine started; MusicTerm frees the manager
  // and event either way.
  if (FAILED(g_music->Init(MainWindow, 128, DMUS_APATH_DYNAMIC_STEREO, 0))) return;
  g_music->Performance->AddNotificationType(GUID_NOTIFICATION_SEGMENT);
  g_music->Performance->SetNotificationHandle(g_notify_event, 0);
}

void MediaApi::MusicTerm() {
  delete g_current_segment;
  g_current_segment = nullptr;
  if (g_music) {
    g_music->Release();
    delete g_music;
    g_music = nullptr;
  }
  if (g_notify_event) {
    CloseHandle(g_notify_event);
    g_notify_event = nullptr;
  }
}

MusicManager* MusicManagerGet() { return g_music; }
HANDLE MusicEventGet() { return g_notify_event; }
void MusicComCreateSet(ComCreateFn fn) { g_com_create = fn; }

}  // namespace KXL
