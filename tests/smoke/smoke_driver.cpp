// Smoke driver: starts one program of the build the way a player would (no
// options), watches it from outside and closes it again.
//
//   kx_smoke_driver --exe NAME.exe [--expect LINE]... [--forbid TEXT]...
//                   [--shot FILE.bmp] [--pixel X,Y,RRGGBB]... [--timeout-ms N]
//                   [--allow-dialog CAPTION]...
//                   [--key VK [--then-expect LINE]... [--then-pass X,Y,RRGGBB]...]
//
// It fails when the program shows a dialog it was not told to allow, when its
// "D3D Window" does not appear, when the log window's first line is not the
// frame's test line, when an --expect line is missing or a --forbid text is
// present, when a --pixel (on the 1280 x 720 base screen, scaled to the client
// area) differs, and when the program does
// not exit with code 0 after WM_CLOSE. With --key it then presses that key
// (a virtual-key code, or a letter or digit), waits for the --then-expect
// lines, and for each --then-pass pixel waits until it shows that colour and
// then until it shows another (something drawn for a while, such as a
// movie's track, came and went), each within the time limit; the forbidden
// texts are checked again before closing. It links nothing of the library:
// it sees only what any other process could see.
//
// Texts are compared as the program writes them, in the ANSI code page (the
// test environment runs Wine with code page 932); arguments arrive as UTF-16
// and are converted to that code page.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string exe;
  std::vector<std::string> expect;
  std::vector<std::string> forbid;
  std::vector<std::string> allowed_dialogs;
  std::string shot;
  // Pixels on the 1280 x 720 base screen, scaled to the client area.
  struct Pixel {
    int x, y;
    unsigned rgb;
  };
  std::vector<Pixel> pixels;
  DWORD timeout_ms = 30000;
  unsigned key = 0;  // 0: none
  std::vector<std::string> then_expect;
  std::vector<Pixel> then_pass;
};

// The line every sample writes first, before the library starts.
const char kFirstLine[] = "012abcABC漢字もＯＫ！";

std::string Narrow(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  return out;
}

// For the report: the program's ANSI text as UTF-8, so a Unix terminal shows it.
std::string ToUtf8(const std::string& ansi) {
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(m > 0 ? m - 1 : 0, '\0');
  if (m > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], m, nullptr, nullptr);
  return out;
}

bool ParseOptions(Options* o) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    std::string key = Narrow(argv[i]);
    if (i + 1 >= argc) {
      ok = false;
      break;
    }
    std::string value = Narrow(argv[++i]);
    if (key == "--exe") {
      o->exe = value;
    } else if (key == "--expect") {
      o->expect.push_back(value);
    } else if (key == "--forbid") {
      o->forbid.push_back(value);
    } else if (key == "--allow-dialog") {
      o->allowed_dialogs.push_back(value);
    } else if (key == "--shot") {
      o->shot = value;
    } else if (key == "--timeout-ms") {
      o->timeout_ms = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "--pixel" || key == "--then-pass") {
      Options::Pixel p{};
      ok = std::sscanf(value.c_str(), "%d,%d,%x", &p.x, &p.y, &p.rgb) == 3 && p.x >= 0 && p.y >= 0 &&
           p.x < 1280 && p.y < 720;
      if (ok) (key == "--pixel" ? o->pixels : o->then_pass).push_back(p);
    } else if (key == "--key") {
      o->key = value.size() == 1 && std::isalnum(static_cast<unsigned char>(value[0]))
                   ? static_cast<unsigned>(std::toupper(static_cast<unsigned char>(value[0])))
                   : static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
      ok = o->key > 0 && o->key < 256;
    } else if (key == "--then-expect") {
      o->then_expect.push_back(value);
    } else {
      ok = false;
    }
  }
  LocalFree(argv);
  return ok && !o->exe.empty();
}

struct Search {
  DWORD pid;
  const char* class_name;
  HWND found;
};

BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != s->pid) return TRUE;
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  if (lstrcmpA(name, s->class_name) != 0) return TRUE;
  s->found = hwnd;
  return FALSE;
}

HWND FindWindowOf(DWORD pid, const char* class_name) {
  Search s{pid, class_name, nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::string WindowText(HWND hwnd) {
  char text[512] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// A dialog box of the program (class "#32770") that nobody allowed: its
// caption and the texts of its static controls, for the report.
bool UnexpectedDialog(DWORD pid, const Options& o, std::string* what) {
  HWND dialog = FindWindowOf(pid, "#32770");
  if (!dialog || !IsWindowVisible(dialog)) return false;
  std::string caption = WindowText(dialog);
  for (const std::string& allowed : o.allowed_dialogs)
    if (caption == allowed) return false;
  *what = "caption \"" + ToUtf8(caption) + "\"";
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") == 0) *what += ", text \"" + ToUtf8(WindowText(child)) + "\"";
  }
  return true;
}

std::vector<std::string> LogLines(DWORD pid) {
  std::vector<std::string> lines;
  HWND log = FindWindowOf(pid, "LogWin");
  HWND list = log ? FindWindowExA(log, nullptr, "LISTBOX", nullptr) : nullptr;
  if (!list) return lines;
  // Read as UTF-16 and converted here: the ANSI form of LB_GETTEXT is not
  // converted reliably across a process boundary.
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT len = SendMessageW(list, LB_GETTEXTLEN, i, 0);
    if (len < 0) break;
    std::wstring wide(static_cast<size_t>(len) + 1, L'\0');
    len = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]));
    wide.resize(len > 0 ? std::min(static_cast<size_t>(len), wide.size() - 1) : 0);
    std::string line = Narrow(wide.c_str());
    lines.push_back(line);
  }
  return lines;
}

// The client area as the screen shows it, top-down 32-bit BGRA.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned> pixels;
};

bool CaptureClient(HWND hwnd, Picture* pic) {
  RECT rc;
  if (!GetClientRect(hwnd, &rc)) return false;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  pic->width = rc.right;
  pic->height = rc.bottom;
  if (pic->width <= 0 || pic->height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pic->width;
  info.bmiHeader.biHeight = -pic->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, pic->width, pic->height, screen, origin.x, origin.y, SRCCOPY) != 0;
    GdiFlush();
    const auto* p = static_cast<const unsigned*>(bits);
    pic->pixels.assign(p, p + static_cast<size_t>(pic->width) * pic->height);
    SelectObject(memory, old);
    DeleteObject(dib);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

bool SaveBmp(const Picture& pic, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = pic.width;
  info.biHeight = -pic.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  DWORD data_size = static_cast<DWORD>(pic.pixels.size() * 4);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + data_size;
  bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info, sizeof info, 1, f) == 1 &&
            std::fwrite(pic.pixels.data(), 1, data_size, f) == data_size;
  return std::fclose(f) == 0 && ok;
}

class Run {
 public:
  explicit Run(const Options& o) : o_(o) {}
  ~Run() {
    if (process_.hProcess) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
  }

  int Go() {
    if (!Start()) return Fail("could not start " + o_.exe);
    HWND main = WaitFor("D3D Window");
    if (!main) return failed_ ? 1 : Fail("no \"D3D Window\" within the time limit");
    std::printf("window: \"%s\"\n", ToUtf8(WindowText(main)).c_str());
    if (!CheckLog()) return 1;
    if (!CheckPicture(main)) return 1;
    if (o_.key && !KeyStep(main)) return 1;
    return Close(main);
  }

 private:
  bool Start() {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string command = "\"" + o_.exe + "\"";
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_))
      return false;
    start_ = GetTickCount();
    return true;
  }

  bool TimeLeft() const { return GetTickCount() - start_ < o_.timeout_ms; }
  bool Exited() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }

  // False (after reporting) when the program shows an unexpected dialog or exits.
  bool Healthy() {
    std::string dialog;
    if (UnexpectedDialog(process_.dwProcessId, o_, &dialog)) {
      Fail("unexpected dialog: " + dialog);
      return false;
    }
    if (Exited()) {
      DWORD code = 0;
      GetExitCodeProcess(process_.hProcess, &code);
      Fail("the program exited early with code " + std::to_string(static_cast<long>(code)));
      return false;
    }
    return true;
  }

  HWND WaitFor(const char* class_name) {
    while (TimeLeft()) {
      if (!Healthy()) return nullptr;
      HWND hwnd = FindWindowOf(process_.dwProcessId, class_name);
      if (hwnd && IsWindowVisible(hwnd)) return hwnd;
      Sleep(50);
    }
    return nullptr;
  }

  bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) const {
    for (const std::string& line : lines)
      if (line == wanted) return true;
    return false;
  }

  bool AllExpected(const std::vector<std::string>& lines) const { return AllOf(lines, o_.expect); }

  bool AllOf(const std::vector<std::string>& lines, const std::vector<std::string>& wanted_lines) const {
    for (const std::string& wanted : wanted_lines)
      if (!HasLine(lines, wanted)) return false;
    return !lines.empty();
  }

  // Waits (within the time limit) until every expected line is there, then
  // checks the first line and the forbidden texts.
  bool CheckLog() {
    std::vector<std::string> lines = LogLines(process_.dwProcessId);
    while (!AllExpected(lines) && TimeLeft()) {
      if (!Healthy()) return false;
      Sleep(100);
      lines = LogLines(process_.dwProcessId);
    }
    Sleep(300);  // let the first frames run, so late errors show up too
    if (!Healthy()) return false;
    lines = LogLines(process_.dwProcessId);
    for (const std::string& line : lines) std::printf("log: %s\n", ToUtf8(line).c_str());
    bool ok = true;
    if (lines.empty() || lines[0] != kFirstLine) ok = Reject("the first log line is not the test line");
    for (const std::string& wanted : o_.expect)
      if (!HasLine(lines, wanted)) ok = Reject("missing log line \"" + ToUtf8(wanted) + "\"");
    for (const std::string& bad : o_.forbid)
      for (const std::string& line : lines)
        if (line.find(bad) != std::string::npos) ok = Reject("forbidden log line \"" + ToUtf8(line) + "\"");
    return ok;
  }

  // The first pixel of the list that differs, or -1 when all match.
  int PixelMismatch(const Picture& pic, unsigned* got) const {
    for (size_t i = 0; i < o_.pixels.size(); ++i) {
      const Options::Pixel& p = o_.pixels[i];
      const int x = p.x * pic.width / 1280, y = p.y * pic.height / 720;
      *got = pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFF;
      if (*got != p.rgb) return static_cast<int>(i);
    }
    return -1;
  }

  // The first frames may still be on their way: the pixel check retries for
  // a few seconds before it fails.
  bool CheckPicture(HWND main) {
    if (o_.shot.empty() && o_.pixels.empty()) return true;
    Picture pic;
    unsigned got = 0;
    int bad = -1;
    DWORD limit = GetTickCount() + 5000;
    for (;;) {
      if (!Healthy()) return false;
      if (!CaptureClient(main, &pic)) return Reject("could not capture the client area");
      for (const Options::Pixel& p : o_.pixels)
        if (p.x < 0 || p.y < 0 || p.x >= 1280 || p.y >= 720) return Reject("--pixel lies outside the base screen");
      bad = PixelMismatch(pic, &got);
      if (bad < 0 || static_cast<LONG>(GetTickCount() - limit) > 0) break;
      Sleep(200);
    }
    if (!o_.shot.empty()) {
      if (!SaveBmp(pic, o_.shot)) return Reject("could not write " + o_.shot);
      std::printf("picture: %s (%dx%d)\n", o_.shot.c_str(), pic.width, pic.height);
    }
    if (bad >= 0) {
      const Options::Pixel& p = o_.pixels[static_cast<size_t>(bad)];
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d,%d) is %06X, expected %06X", p.x, p.y, got, p.rgb);
      return Reject(text);
    }
    return true;
  }

  // The colour of base-screen pixel `p` now; false when no capture was made.
  bool PixelNow(HWND main, const Options::Pixel& p, unsigned* got) {
    Picture pic;
    if (!CaptureClient(main, &pic)) return false;
    const int x = p.x * pic.width / 1280, y = p.y * pic.height / 720;
    *got = pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFF;
    return true;
  }

  // Polls every 200 ms until the pixel shows (or, with `shown` false, no
  // longer shows) its colour.
  bool PixelWait(HWND main, const Options::Pixel& p, bool shown, DWORD since) {
    unsigned got = 0;
    while (GetTickCount() - since < o_.timeout_ms) {
      if (!Healthy()) return false;
      if (!PixelNow(main, p, &got)) return Reject("could not capture the client area");
      if ((got == p.rgb) == shown) {
        std::printf("pixel (%d,%d) %s %06X after %lu ms\n", p.x, p.y, shown ? "shows" : "left", p.rgb,
                    static_cast<unsigned long>(GetTickCount() - since));
        return true;
      }
      Sleep(200);
    }
    char text[112];
    std::snprintf(text, sizeof text, "pixel (%d,%d) %s %06X within the time limit (last %06X)", p.x, p.y,
                  shown ? "never showed" : "never left", p.rgb, got);
    return Reject(text);
  }

  bool KeyStep(HWND main) {
    std::printf("key: %u\n", o_.key);
    seen_before_key_ = LogLines(process_.dwProcessId).size();
    const DWORD since = GetTickCount();
    PostMessageA(main, WM_KEYDOWN, o_.key, 1);
    PostMessageA(main, WM_KEYUP, o_.key, 1u | 0xC0000000u);
    std::vector<std::string> lines = LogLines(process_.dwProcessId);
    while (!AllOf(lines, o_.then_expect) && GetTickCount() - since < o_.timeout_ms) {
      if (!Healthy()) return false;
      Sleep(100);
      lines = LogLines(process_.dwProcessId);
    }
    for (const std::string& wanted : o_.then_expect)
      if (!HasLine(lines, wanted)) return Reject("missing log line \"" + ToUtf8(wanted) + "\" after the key");
    for (const Options::Pixel& p : o_.then_pass)
      if (!PixelWait(main, p, true, since) || !PixelWait(main, p, false, since)) return false;
    Sleep(300);  // lines of the passes after the last picture
    lines = LogLines(process_.dwProcessId);
    for (size_t i = 0; i < lines.size(); ++i)
      if (i >= seen_before_key_) std::printf("log: %s\n", ToUtf8(lines[i]).c_str());
    bool ok = true;
    for (size_t i = 0; i < lines.size(); ++i) {
      for (const std::string& bad : o_.forbid)
        if (lines[i].find(bad) != std::string::npos) ok = Reject("forbidden log line \"" + ToUtf8(lines[i]) + "\"");
    }
    return ok;
  }

  int Close(HWND main) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD limit = GetTickCount() + 15000;
    while (!Exited()) {
      std::string dialog;
      if (UnexpectedDialog(process_.dwProcessId, o_, &dialog)) return Fail("dialog while closing: " + dialog);
      if (static_cast<LONG>(GetTickCount() - limit) > 0) return Fail("the program did not exit after WM_CLOSE");
      Sleep(50);
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    if (code != 0) return Fail("exit code " + std::to_string(static_cast<long>(code)) + " after WM_CLOSE");
    std::printf("closed with exit code 0\n");
    return failed_ ? 1 : 0;
  }

  int Fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    failed_ = true;
    return 1;
  }
  bool Reject(const std::string& why) {
    Fail(why);
    return false;
  }

  const Options& o_;
  PROCESS_INFORMATION process_ = {};
  DWORD start_ = 0;
  bool failed_ = false;
  size_t seen_before_key_ = 0;
};

}  // namespace

int main() {
  Options options;
  if (!ParseOptions(&options)) {
    std::printf("usage: kx_smoke_driver --exe NAME.exe [--expect LINE]... [--forbid TEXT]... "
                "[--allow-dialog CAPTION]... [--shot FILE.bmp] [--pixel X,Y,RRGGBB]... [--timeout-ms N] "
                "[--key VK [--then-expect LINE]... [--then-pass X,Y,RRGGBB]...]\n");
    return 2;
  }
  Run run(options);
  int rc = run.Go();
  std::fflush(stdout);
  return rc;
}
