/*
 * Builds a real windowed Direct3D 9 device for tests and makes it the library's device. The
 * constructor registers a window class, makes a window, then the device, and stores both
 * interfaces in KXL::Device and KXL::D3D. The destructor resets the library's display state, then
 * releases the device, the Direct3D object and the window.
 */
#include "support/d3d_fixture.h"

#include <d3dx9.h>

#include "app/lib_wiring.h"
#include "core/display/device.h"

namespace kxtest {

void UnitSquareView(IDirect3DDevice9* device) {
  D3DXMATRIX identity, projection;
  D3DXMatrixIdentity(&identity);
  // Left 0, right 1, bottom 0, top 1: the point (0.5, 0.5) lands in the viewport's centre.
  D3DXMatrixOrthoOffCenterLH(&projection, 0, 1, 0, 1, -1, 1);
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

D3DFixture::D3DFixture(UINT width, UINT height) {
  KXL::LibWire();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KxTestD3DWindow";
  RegisterClassA(&wc);  // fails harmlessly when already registered
  window_ = CreateWindowA("KxTestD3DWindow", "d3d", WS_OVERLAPPEDWINDOW, 0, 0,
                          static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                          wc.hInstance, nullptr);
  // Each early return leaves the later members null, so Ok() is false and the destructor skips
  // them.
  if (!window_) return;
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d_) return;
  params_.Windowed = TRUE;
  params_.BackBufferWidth = width;
  params_.BackBufferHeight = height;
  params_.BackBufferFormat = D3DFMT_X8R8G8B8;
  params_.BackBufferCount = 1;
  params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params_.EnableAutoDepthStencil = TRUE;
  params_.AutoDepthStencilFormat = D3DFMT_D24S8;
  params_.hDeviceWindow = window_;
  params_.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  // CreateDevice may rewrite the parameters it is given, so it gets a copy and params_ keeps the
  // request for Params().
  D3DPRESENT_PARAMETERS params = params_;
  if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                &params, &device_)))
    device_ = nullptr;
  // Done even when creation failed, leaving KXL::Device null.
  KXL::Device = device_;
  KXL::D3D = d3d_;
}

D3DFixture::~D3DFixture() {
  // Runs before the release, while the device still exists.
  KXL::DisplayStateReset();
  if (device_) device_->Release();
  if (d3d_) d3d_->Release();
  if (window_) DestroyWindow(window_);
}

std::string ExeFolderGet() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  // "C:\t\run.exe" gives "C:\t".
  std::string folder(path, n);
  const size_t slash = folder.find_last_of('\\');
  return slash == std::string::npos ? folder : folder.substr(0, slash);
}

}  // namespace kxtest
