// A real Direct3D 9 device on a plain window, installed as the library's
// device (KXL::Device) for the lifetime of the fixture, with the layers wired
// as LibInit wires them. Tests of code that needs a device but not the
// library's whole window and device layer use it.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <string>

namespace kxtest {

class D3DFixture {
 public:
  // A windowed HAL device with a width x height X8R8G8B8 back buffer and a
  // D24S8 depth buffer. Ok() tells whether it was made.
  D3DFixture(UINT width = 320, UINT height = 240);
  ~D3DFixture();
  D3DFixture(const D3DFixture&) = delete;
  D3DFixture& operator=(const D3DFixture&) = delete;

  bool Ok() const { return device_ != nullptr; }
  IDirect3D9* D3D() const { return d3d_; }
  IDirect3DDevice9* Device() const { return device_; }
  HWND Window() const { return window_; }
  // The present parameters used to create the device (for a Reset).
  D3DPRESENT_PARAMETERS Params() const { return params_; }

 private:
  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  D3DPRESENT_PARAMETERS params_ = {};
};

// Identity world and view and an orthographic projection that maps x and y
// in 0..1 onto the viewport (y up), z in -1..1: a model laid out in the unit
// square fills a known part of the picture.
void UnitSquareView(IDirect3DDevice9* device);

// Folder of the running executable, without the trailing backslash.
std::string ExeFolderGet();

}  // namespace kxtest
