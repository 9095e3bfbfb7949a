#include "core/texture/texture_table.h"
#include "render/immediate_draw.h"

#include <direct.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "kxlib/kx.h"

namespace KXL {
namespace {

// Image files larger than this are not read into memory (no image the
// readers accept comes near it).
constexpr long kImageFileMax = 512L * 1024 * 1024;

// The whole file into `out`; false when it cannot be read. `opened` tells
// whether the file could at least be opened.
bool FileBytesRead(const char* path, std::vector<uint8_t>* out, bool* opened) {
  *opened = false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  *opened = true;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size >= 0 && size <= kImageFileMax && std::fseek(f, 0, SEEK_SET) == 0) {
      try {
        out->resize(size_t(size));
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
  }
  std::fclose(f);
  return ok;
}

void LoadErrorLog(const char* file) { KX.LogPrint("*** ERROR *** %s Loadできませんでした。", file); }

// An empty one-level texture for an image of width x height, and its level 0
// locked for writing.
HRESULT LockedTextureCreate(int32_t width, int32_t height, IDirect3DTexture9** out, D3DSURFACE_DESC* desc,
                            D3DLOCKED_RECT* locked) {
  *out = nullptr;
  if (!Device) return D3DERR_INVALIDCALL;
  IDirect3DTexture9* texture = nullptr;
  HRESULT hr = Device->CreateTexture(UINT(TextureSizeRound(width)), UINT(TextureSizeRound(height)), 1, 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = texture->GetLevelDesc(0, desc)) || FAILED(hr = texture->LockRect(0, locked, nullptr, 0))) {
    texture->Release();
    return hr;
  }
  *out = texture;
  return S_OK;
}

void ImageInfoSet(D3DXIMAGE_INFO& info, int32_t width, int32_t height) {
  std::memset(&info, 0, sizeof info);
  info.Width = UINT(width);
  info.Height = UINT(height);
}

// A table slot's load: the texture, or null with the information of a failed
// load (32 x 32).
IDirect3DTexture9* SlotTextureLoad(const char* file, D3DXIMAGE_INFO* info) {
  IDirect3DTexture9* texture = nullptr;
  TextureLoad(texture, file, info);
  if (!texture) info->Width = info->Height = 32;
  return texture;
}

// `file` as a full path against the working directory of now; empty when it
// cannot be had (no name, or longer than MAX_PATH).
void FullPathGet(const char* file, char (&path)[MAX_PATH]) {
  const DWORD length = file ? GetFullPathNameA(file, MAX_PATH, path, nullptr) : 0;
  if (length == 0 || length >= MAX_PATH) path[0] = '\0';
}

// The shared body of TextureSlotLoad and TextureIdLoad: the id, or -1.
int32_t SlotLoad(int32_t id, const char* file) {
  Scene.TextureTable.NameSet(id, file);
  char path[MAX_PATH];
  FullPathGet(file, path);
  D3DXIMAGE_INFO info;
  IDirect3DTexture9* texture = SlotTextureLoad(file, &info);
  Scene.TextureTable.LoadSet(id, texture, info, texture ? path : "");
  return texture ? id : -1;
}

}  // namespace

HRESULT KxiTextureCreate(const KxiImage& image, IDirect3DTexture9** out) {
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  HRESULT hr = LockedTextureCreate(image.Width, image.Height, out, &desc, &locked);
  if (FAILED(hr)) return hr;
  KxiStretch stretch(image, int32_t(desc.Width), int32_t(desc.Height));
  uint8_t* row = static_cast<uint8_t*>(locked.pBits);
  for (UINT y = 0; y < desc.Height; ++y, row += locked.Pitch) stretch.Row(int32_t(y), row);
  (*out)->UnlockRect(0);
  return S_OK;
}

HRESULT PsdTextureCreate(const PsdImage& image, IDirect3DTexture9** out) {
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  HRESULT hr = LockedTextureCreate(image.Width, image.Height, out, &desc, &locked);
  if (FAILED(hr)) return hr;
  const UINT width = std::min(UINT(image.Width), desc.Width);
  const UINT height = std::min(UINT(image.Height), desc.Height);
  const size_t row_bytes = size_t(desc.Width) * 4;
  std::vector<uint8_t> narrow;  // only when the texture is narrower than the image
  if (width < UINT(image.Width)) narrow.resize(size_t(image.Width) * 4);
  uint8_t* row = static_cast<uint8_t*>(locked.pBits);
  for (UINT y = 0; y < desc.Height; ++y, row += locked.Pitch) {
    if (y >= height) {
      std::memset(row, 0, row_bytes);
      continue;
    }
    if (narrow.empty()) {
      PsdRow(image, int32_t(y), row);
    } else {
      PsdRow(image, int32_t(y), narrow.data());
      std::memcpy(row, narrow.data(), size_t(width) * 4);
    }
    std::memset(row + size_t(width) * 4, 0, row_bytes - size_t(width) * 4);
  }
  (*out)->UnlockRect(0);
  return S_OK;
}

std::unique_ptr<PsdImage> PsdLoad(const char* path) {
  std::vector<uint8_t> bytes;
  bool opened;
  if (!path || !FileBytesRead(path, &bytes, &opened)) return nullptr;
  auto image = std::make_unique<PsdImage>();
  if (PsdParse(bytes.data(), bytes.size(), image.get()) != ImageParse::Ok) return nullptr;
  return image;
}

void TextureFileLoad(IDirect3DTexture9*& texture, const char* /*folder*/, const char* file,
                     D3DXIMAGE_INFO* info_out) {
  if (!file) return;
  if (texture) {
    texture->Release();
    texture = nullptr;
  }
  D3DXIMAGE_INFO scratch;
  D3DXIMAGE_INFO& info = info_out ? *info_out : scratch;
  std::memset(&info, 0, sizeof info);
  const std::string ext = KX.FileExtGet(file);

  if (_stricmp(ext.c_str(), "kxi") == 0) {
    std::vector<uint8_t> bytes;
    bool opened;
    const bool read = FileBytesRead(file, &bytes, &opened);
    if (!opened) return;  // a KXI file that cannot be opened is passed over silently
    KxiImage image;
    if (!read || KxiParse(bytes.data(), bytes.size(), &image) != ImageParse::Ok) {
      LoadErrorLog(file);
      return;
    }
    ImageInfoSet(info, image.Width, image.Height);
    if (FAILED(KxiTextureCreate(image, &texture))) {
      texture = nullptr;
      LoadErrorLog(file);
    }
    return;
  }

  if (_stricmp(ext.c_str(), "psd") == 0) {
    // A PSD this reader refuses is still offered to the utility library.
    if (std::unique_ptr<PsdImage> image = PsdLoad(file)) {
      ImageInfoSet(info, image->Width, image->Height);
      if (FAILED(PsdTextureCreate(*image, &texture))) {
        texture = nullptr;
        LoadErrorLog(file);
      }
      return;
    }
  }

  // Opaque black becomes transparent black through the colour key.
  HRESULT hr = D3DERR_INVALIDCALL;
  if (Device)
    hr = D3DXCreateTextureFromFileExA(Device, file, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000,
                                      &info, nullptr, &texture);
  if (FAILED(hr) || !texture) {
    texture = nullptr;
    LoadErrorLog(file);
  }
}

void TextureLoad(IDirect3DTexture9*& texture, const char* file, D3DXIMAGE_INFO* info) {
  char folder[256];
  if (!_getcwd(folder, sizeof folder)) folder[0] = '\0';
  TextureFileLoad(texture, folder, file, info);
}

// --- the table ---

void TextureSlot::Clear() {
  InUse = 0;
  std::memset(Name, 0, sizeof Name);
  Texture = nullptr;
  std::memset(&Info, 0, sizeof Info);
  std::memset(Path, 0, sizeof Path);
}

void TextureSlot::TextureSlotSizeGet(float* width, float* height) const {
  const bool used = InUse != 0;
  if (width) *width = used ? float(Info.Width) : 0.0f;
  if (height) *height = used ? float(Info.Height) : 0.0f;
}

TextureSlotTable::~TextureSlotTable() {
  for (TextureSlot*& chunk : chunks_) {
    delete[] chunk;
    chunk = nullptr;
  }
  size_.store(0);
}

TextureSlot* TextureSlotTable::SlotGet(int32_t id) const {
  if (id < 0 || id >= Size()) return nullptr;
  return &chunks_[id / kChunkSize][id % kChunkSize];
}

IDirect3DTexture9* TextureSlotTable::TextureGet(int32_t id) const {
  TextureSlot* slot = SlotGet(id);
  if (!slot) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return slot->Texture;
}

int32_t TextureSlotTable::Append() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t id = size_.load(std::memory_order_relaxed);
  if (id >= kMaxSlots) return -1;
  TextureSlot*& chunk = chunks_[id / kChunkSize];
  if (!chunk) {
    chunk = new (std::nothrow) TextureSlot[kChunkSize];
    if (!chunk) return -1;
  }
  TextureSlot& slot = chunk[id % kChunkSize];
  slot.Clear();
  slot.InUse = 1;
  size_.store(id + 1, std::memory_order_release);  // readers see the slot whole
  return id;
}

void TextureSlotTable::NameSet(int32_t id, const char* name) {
  TextureSlot* slot = SlotGet(id);
  if (!slot) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::memset(slot->Name, 0, sizeof slot->Name);
  if (name) std::strncpy(slot->Name, name, sizeof slot->Name - 1);
}

void TextureSlotTable::LoadSet(int32_t id, IDirect3DTexture9* texture, const D3DXIMAGE_INFO& info,
                               const char* path) {
  TextureSlot* slot = SlotGet(id);
  if (!slot) return;
  std::lock_guard<std::mutex> lock(mutex_);
  slot->Texture = texture;
  slot->Info = info;
  std::memset(slot->Path, 0, sizeof slot->Path);
  if (path) std::strncpy(slot->Path, path, sizeof slot->Path - 1);
}

void TextureSlotTable::TexturesRelease() {
  const int32_t size = Size();
  for (int32_t id = 0; id < size; ++id) {
    TextureSlot* slot = SlotGet(id);
    IDirect3DTexture9* texture;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      texture = slot->Texture;
      slot->Texture = nullptr;  // the Path stays: it marks the slot for the reload
    }
    if (texture) texture->Release();
  }
}

void TextureSlotTable::TexturesReload() {
  const int32_t size = Size();
  for (int32_t id = 0; id < size; ++id) {
    TextureSlot* slot = SlotGet(id);
    char path[MAX_PATH];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A slot with a texture loaded since the release keeps it; one without
      // a Path never had a texture.
      if (slot->Texture || !slot->Path[0]) continue;
      std::memcpy(path, slot->Path, sizeof path);
    }
    D3DXIMAGE_INFO info;
    IDirect3DTexture9* texture = SlotTextureLoad(path, &info);
    LoadSet(id, texture, info, texture ? path : "");
  }
}

int32_t LibScene::TextureSlotNew() { return TextureTable.Append(); }

int32_t TextureIdCell::TextureSlotLoad(const char* file) {
  const int32_t id = Scene.TextureSlotNew();
  Id = id < 0 ? -1 : SlotLoad(id, file);
  return Id;
}

int32_t KXLib::TextureIdLoad(const char* file) {
  const int32_t id = Scene.TextureSlotNew();
  if (id < 0) return -1;
  const int32_t result = SlotLoad(id, file);
  // The id table has 1024 entries; a later id is returned but not recorded.
  if (result >= 0 && result < int32_t(sizeof TextureIdTable / sizeof TextureIdTable[0]))
    TextureIdTable[result] = result;
  return result;
}

void KXLib::TextureStageSet(int32_t id) {
  if (!Device) return;
  // Through the immediate drawing, which follows stage 0 for its batches.
  if (id == -1) {
    ImmediateTextureSet(nullptr);
    return;
  }
  if (id < 0 || id >= Scene.TextureTable.Size()) return;
  ImmediateTextureSet(Scene.TextureTable.TextureGet(id));
}

}  // namespace KXL
