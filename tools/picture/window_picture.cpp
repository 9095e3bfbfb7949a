#include "picture/window_picture.h"

#include <cstdio>

#include "picture/png_writer.h"

namespace kxpicture {

bool ClientCapture(HWND window, Picture* picture) {
  RECT rc;
  if (!GetClientRect(window, &rc)) return false;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  picture->width = rc.right;
  picture->height = rc.bottom;
  if (picture->width <= 0 || picture->height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture->width;
  info.bmiHeader.biHeight = -picture->height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, picture->width, picture->height, screen, origin.x, origin.y, SRCCOPY) != 0;
    GdiFlush();
    const auto* p = static_cast<const unsigned*>(bits);
    picture->pixels.assign(p, p + static_cast<size_t>(picture->width) * picture->height);
    SelectObject(memory, old);
    DeleteObject(dib);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

bool PictureSave(const Picture& picture, const std::string& path) {
  const std::vector<uint8_t> png = PngEncode(static_cast<uint32_t>(picture.width),
                                             static_cast<uint32_t>(picture.height), picture.pixels.data());
  if (png.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace kxpicture
