// Things that live on the Direct3D device and follow it through creation,
// reset and release: the owner derives from DeviceResource, overrides the
// steps it needs and gives the object out; the library's start-up registers
// every owner's object, in one explicit order. The device layer walks the
// registered objects and knows none of them by name.
//
//   Create      after the device is created: objects that survive a reset
//               (managed pool, textures loaded from files).
//   Restore     after creation and after every reset: default-pool objects,
//               state blocks, device states.
//   Invalidate  before every reset and before the device is released: what
//               Restore made.
//   Destroy     before the device is released: what Create made.
//
// Create and Restore run in registration order and stop at the first failure
// (the device layer then treats the creation or reset as failed);
// Invalidate and Destroy run in reverse order, on every registered object,
// so they must be safe when the matching Create or Restore never ran or
// failed. Create and Restore work on the device they are handed. Main thread
// only. A callback may not add or remove resources.
//
// An owner makes its resource on first use and never destroys it: an
// exit-time destructor would run in an order the link chooses, after or
// before the Scene's shutdown.
#pragma once

#include <windows.h>
#include <d3d9.h>

namespace KXL {

class DeviceResource {
 public:
  virtual HRESULT DeviceCreate(IDirect3DDevice9*) { return S_OK; }
  virtual HRESULT DeviceRestore(IDirect3DDevice9*) { return S_OK; }
  virtual void DeviceInvalidate() {}
  virtual void DeviceDestroy() {}

 protected:
  DeviceResource() = default;
  // A resource that goes away leaves the walk.
  ~DeviceResource();
  DeviceResource(const DeviceResource&) = delete;
  DeviceResource& operator=(const DeviceResource&) = delete;

 private:
  friend void DeviceResourceAdd(DeviceResource*);
  friend void DeviceResourceRemove(DeviceResource*);
  friend struct DeviceResourceWalk;
  DeviceResource* prev_ = nullptr;
  DeviceResource* next_ = nullptr;
  bool added_ = false;
};

// Appends `resource` to the walk; adding it again does nothing. It takes part
// from the next device event on: a resource added while a device exists
// creates its objects itself.
void DeviceResourceAdd(DeviceResource* resource);
// Takes `resource` out of the walk; safe when it is not in it.
void DeviceResourceRemove(DeviceResource* resource);

// The resource of textures loaded from files (managed pool: a reset keeps
// them): they let go of the old device before it is released, and load again
// from their files on the new one.
class FileTexturesResource : public DeviceResource {
 public:
  FileTexturesResource(void (*release)(), void (*reload)(IDirect3DDevice9* device))
      : release_(release), reload_(reload) {}
  HRESULT DeviceCreate(IDirect3DDevice9* device) override {
    reload_(device);
    return S_OK;
  }
  void DeviceDestroy() override { release_(); }

 private:
  void (*release_)();
  void (*reload_)(IDirect3DDevice9* device);
};

// The walks, for the device layer. Each passes the device being worked on.
HRESULT DeviceResourcesCreate(IDirect3DDevice9* device);
HRESULT DeviceResourcesRestore(IDirect3DDevice9* device);
void DeviceResourcesInvalidate();
void DeviceResourcesDestroy();

}  // namespace KXL
