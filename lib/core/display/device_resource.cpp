/*
 * Keeps the registered resources in a doubly linked list threaded through their own prev_ and
 * next_ fields, with added_ marking which ones are in it. The create and restore walks run head to
 * tail and return the first failing HRESULT without visiting the rest. The invalidate and destroy
 * walks run tail to head over every entry, so teardown mirrors setup.
 */
#include "core/display/device_resource.h"

namespace KXL {
namespace {

// An intrusive list with constant-initialised ends: a resource may leave it
// from an exit-time destructor, whatever order those run in.
DeviceResource* g_first = nullptr;
DeviceResource* g_last = nullptr;

}  // namespace

struct DeviceResourceWalk {
  template <class Step>
  static HRESULT Forward(Step step) {
    for (DeviceResource* r = g_first; r; r = r->next_) {
      const HRESULT hr = step(r);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  template <class Step>
  static void Backward(Step step) {
    for (DeviceResource* r = g_last; r; r = r->prev_) step(r);
  }
};

DeviceResource::~DeviceResource() { DeviceResourceRemove(this); }

void DeviceResourceAdd(DeviceResource* resource) {
  if (!resource || resource->added_) return;
  resource->added_ = true;
  resource->prev_ = g_last;
  resource->next_ = nullptr;
  (g_last ? g_last->next_ : g_first) = resource;
  g_last = resource;
}

void DeviceResourceRemove(DeviceResource* resource) {
  // Null and unlisted resources return at once, so a second removal, or the destructor of a
  // resource never added, changes nothing. Otherwise the neighbours are linked past the resource,
  // or the head or tail is when it sits at an end.
  if (!resource || !resource->added_) return;
  (resource->prev_ ? resource->prev_->next_ : g_first) = resource->next_;
  (resource->next_ ? resource->next_->prev_ : g_last) = resource->prev_;
  resource->prev_ = resource->next_ = nullptr;
  resource->added_ = false;
}

HRESULT DeviceResourcesCreate(IDirect3DDevice9* device) {
  return DeviceResourceWalk::Forward([device](DeviceResource* r) { return r->DeviceCreate(device); });
}

HRESULT DeviceResourcesRestore(IDirect3DDevice9* device) {
  return DeviceResourceWalk::Forward([device](DeviceResource* r) { return r->DeviceRestore(device); });
}

void DeviceResourcesInvalidate() {
  DeviceResourceWalk::Backward([](DeviceResource* r) { r->DeviceInvalidate(); });
}

void DeviceResourcesDestroy() {
  DeviceResourceWalk::Backward([](DeviceResource* r) { r->DeviceDestroy(); });
}

}  // namespace KXL
