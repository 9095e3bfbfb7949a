// Releasing a COM interface pointer held in a variable: the one helper for
// every owner of Direct3D, DirectSound and DirectMusic objects.
#pragma once

namespace KXL {

// Releases `p` when it is set and leaves it null.
template <typename T>
void ComRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace KXL
