// Smoke driver: starts one program of the build the way a player would (no
// options), watches it from outside and closes it again.
//
//   kx_smoke_driver --exe NAME.exe [--first-line LINE] [--menu]
//                   [--expect LINE]... [--forbid TEXT]...
//                   [--shot FILE.png] [--pixel X,Y,RRGGBB]... [--pixel-not X,Y,RRGGBB]...
//                   [--drawn X0,Y0,X1,Y1,RRGGBB,PERCENT]...
//                   [--box-changes X0,Y0,X1,Y1,MS] [--timeout-ms N]
//                   [--colour-count X0,Y0,X1,Y1,RRGGBB,MIN]...
//                   [--clusters X0,Y0,X1,Y1,RRGGBB,PERCENT,MIN [--clusters-unless LINE]...]
//                   [--allow-dialog CAPTION]...
//                   [--key VK [--then-hold-ms MS] [--then-expect LINE]...
//                             [--then-pass X,Y,RRGGBB]... [--then-drawn X0,Y0,X1,Y1,RRGGBB,PERCENT]...
//                             [--then-clear X0,Y0,X1,Y1,RRGGBB]...
//                             [--then-differ X,Y,RRGGBB]...
//                             [--then-silhouette X0,Y0,X1,Y1,RRGGBB,PERCENT]
//                             [--then-shot-ms MS]]...
//
// It fails when the program shows a dialog it was not told to allow, when its
// "D3D Window" does not appear, with --menu when the window has no menu bar
// (the program's resources were not linked), when the log window's first line
// is not the samples' frame's test line (or the --first-line, for a program
// of another frame), when an --expect line is missing or a --forbid text is
// present, when a --pixel (on the 1280 x 720 base screen, scaled to the client
// area) differs or a --pixel-not shows the colour it must not, when less than
// PERCENT % of a --drawn box's pixels differ from RRGGBB in the first picture
// (something is drawn there), when two pictures taken --box-changes MS apart
// are the same inside the box (nothing moved there), when fewer than MIN
// pixels of a --colour-count box show RRGGBB (each channel within 12: a
// colour drawn in many places that move, such as a band of shading), when a
// --clusters box does not hold both at least MIN pixels of the colour RRGGBB
// and at least MIN of the same colour darkened to PERCENT % (each channel
// within 12), their mean brightnesses PERCENT % apart within 4 (lit ground
// and shadowed ground; the check is left out, saying so, when the log holds a
// --clusters-unless line), and when the program does not exit with code 0
// after WM_CLOSE. The box checks may wait up to twenty seconds for the picture
// to hold. Each --key then presses that key (a virtual-key code, or a letter
// or digit), in order; with --then-hold-ms it is held that long first
// (repeated key-down messages, as a held key gives), and none of its
// --then-expect lines may show before it is released (keys act on release).
// It waits for its --then-expect lines; for each
// --then-pass pixel it waits until it shows that colour and then until it
// shows another (something drawn for a while, such as a movie's track, came
// and went), each within the time limit, and each --then-drawn box must be
// drawn in the key's picture as --drawn boxes in the first; a second after
// the last --then-pass pixel went, every pixel of each --then-clear box must
// show RRGGBB in three pictures a quarter second apart (nothing of what came
// stayed behind there); after a second for the key to take
// effect, each --then-differ pixel must show another colour than the one
// given in three pictures a quarter second apart (something stays drawn
// there), and with --then-silhouette the pixels inside the box that are not
// RRGGBB must cover much the same place as in the first picture (their
// intersection at least PERCENT % of their union: the same thing is drawn
// in the same place). With --shot, the first picture is saved as a PNG file,
// and one for each key (FILE-key1.png, ...): taken --then-shot-ms (0 by
// default) after its first --then-pass pixel showed, or else once the key
// has taken effect. The forbidden texts are checked again after each key. It
// links nothing of the library: it sees only what any other process could
// see.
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

#include "picture/window_picture.h"
#include "support/result_file.h"

namespace {

// The line every sample writes first, before the library starts.
const char kFirstLine[] = "012abcABC漢字もＯＫ！";

struct Options {
  std::string exe;
  std::string first_line = kFirstLine;
  bool menu = false;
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
  std::vector<Pixel> pixels_not;
  // A box of the base screen that must change between two pictures taken
  // `ms` apart; none while ms is 0.
  struct Box {
    int x0, y0, x1, y1;
    DWORD ms;
  } changes = {0, 0, 0, 0, 0};
  // Every wait's limit is at least twice what it takes on a loaded machine
  // (twice as many busy processes as cores beside the test run).
  DWORD timeout_ms = 60000;
  // At least `min` pixels of the box show `rgb`.
  struct ColourCount {
    int x0, y0, x1, y1;
    unsigned rgb;
    unsigned min;
  };
  std::vector<ColourCount> colour_counts;
  // At least `min` pixels of the box show `rgb` and `min` show it darkened
  // to `percent` %.
  struct Clusters {
    int x0, y0, x1, y1;
    unsigned rgb;
    unsigned percent;
    unsigned min;
  };
  std::vector<Clusters> clusters;
  std::vector<std::string> clusters_unless;
  // The pixels inside a box that are not the background colour.
  struct Silhouette {
    int x0, y0, x1, y1;
    unsigned background;
    unsigned percent;
  };
  // Boxes in which at least `percent` % of the pixels are not the background
  // colour (--drawn in the first picture).
  std::vector<Silhouette> drawn;
  struct KeyStep {
    unsigned key;
    DWORD hold_ms = 0;
    std::vector<std::string> then_expect;
    std::vector<Pixel> then_pass;
    std::vector<Pixel> then_differ;
    std::vector<Silhouette> then_silhouette;
    std::vector<Silhouette> then_drawn;
    std::vector<Silhouette> then_clear;  // percent unused: every pixel
    DWORD shot_ms = 0;
  };
  std::vector<KeyStep> keys;
};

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

bool BoxOk(int x0, int y0, int x1, int y1) {
  return x0 >= 0 && y0 >= 0 && x0 < x1 && y0 < y1 && x1 <= 1280 && y1 <= 720;
}

bool ParseOptions(Options* o) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    std::string key = Narrow(argv[i]);
    if (key == "--menu") {
      o->menu = true;
      continue;
    }
    if (i + 1 >= argc) {
      ok = false;
      break;
    }
    std::string value = Narrow(argv[++i]);
    if (key == "--exe") {
      o->exe = value;
    } else if (key == "--first-line") {
      o->first_line = value;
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
    } else if (key == "--pixel" || key == "--pixel-not" || key == "--then-pass" || key == "--then-differ") {
      Options::Pixel p{};
      ok = std::sscanf(value.c_str(), "%d,%d,%x", &p.x, &p.y, &p.rgb) == 3 && p.x >= 0 && p.y >= 0 &&
           p.x < 1280 && p.y < 720;
      if (!ok) break;
      if (key == "--pixel") {
        o->pixels.push_back(p);
      } else if (key == "--pixel-not") {
        o->pixels_not.push_back(p);
      } else if (o->keys.empty()) {
        ok = false;  // a key's check before any --key
      } else {
        (key == "--then-pass" ? o->keys.back().then_pass : o->keys.back().then_differ).push_back(p);
      }
    } else if (key == "--box-changes") {
      Options::Box& b = o->changes;
      unsigned long ms = 0;
      ok = std::sscanf(value.c_str(), "%d,%d,%d,%d,%lu", &b.x0, &b.y0, &b.x1, &b.y1, &ms) == 5 &&
           BoxOk(b.x0, b.y0, b.x1, b.y1) && ms > 0;
      b.ms = static_cast<DWORD>(ms);
    } else if (key == "--colour-count") {
      Options::ColourCount c{};
      ok = std::sscanf(value.c_str(), "%d,%d,%d,%d,%x,%u", &c.x0, &c.y0, &c.x1, &c.y1, &c.rgb, &c.min) == 6 &&
           BoxOk(c.x0, c.y0, c.x1, c.y1) && c.min > 0;
      if (ok) o->colour_counts.push_back(c);
    } else if (key == "--clusters") {
      Options::Clusters c{};
      ok = std::sscanf(value.c_str(), "%d,%d,%d,%d,%x,%u,%u", &c.x0, &c.y0, &c.x1, &c.y1, &c.rgb, &c.percent,
                       &c.min) == 7 &&
           BoxOk(c.x0, c.y0, c.x1, c.y1) && c.percent > 0 && c.percent < 100;
      if (ok) o->clusters.push_back(c);
    } else if (key == "--clusters-unless") {
      o->clusters_unless.push_back(value);
    } else if (key == "--then-silhouette" || key == "--drawn" || key == "--then-drawn" || key == "--then-clear") {
      Options::Silhouette b{};
      const bool clear = key == "--then-clear";
      const int fields = std::sscanf(value.c_str(), clear ? "%d,%d,%d,%d,%x" : "%d,%d,%d,%d,%x,%u", &b.x0,
                                     &b.y0, &b.x1, &b.y1, &b.background, &b.percent);
      ok = fields == (clear ? 5 : 6) && BoxOk(b.x0, b.y0, b.x1, b.y1) && b.percent <= 100 &&
           (key == "--drawn" || !o->keys.empty());
      if (!ok) break;
      if (key == "--drawn") {
        o->drawn.push_back(b);
      } else if (key == "--then-drawn") {
        o->keys.back().then_drawn.push_back(b);
      } else if (clear) {
        o->keys.back().then_clear.push_back(b);
      } else {
        o->keys.back().then_silhouette.push_back(b);
      }
    } else if (key == "--key") {
      Options::KeyStep step{};
      step.key = value.size() == 1 && std::isalnum(static_cast<unsigned char>(value[0]))
                     ? static_cast<unsigned>(std::toupper(static_cast<unsigned char>(value[0])))
                     : static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
      ok = step.key > 0 && step.key < 256;
      o->keys.push_back(step);
    } else if (key == "--then-shot-ms") {
      ok = !o->keys.empty();
      if (ok) o->keys.back().shot_ms = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "--then-hold-ms") {
      ok = !o->keys.empty();
      if (ok) o->keys.back().hold_ms = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "--then-expect") {
      ok = !o->keys.empty();
      if (ok) o->keys.back().then_expect.push_back(value);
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

using kxpicture::ClientCapture;
using kxpicture::Picture;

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
    std::printf("window: \"%s\" after %lu ms\n", ToUtf8(WindowText(main)).c_str(),
                static_cast<unsigned long>(GetTickCount() - start_));
    if (!CheckMenu(main)) return 1;
    if (!CheckLog()) return 1;
    if (!CheckPicture(main)) return 1;
    if (o_.changes.ms && !CheckChanges(main)) return 1;
    if (!CheckBoxes(main)) return 1;
    for (const Options::KeyStep& step : o_.keys)
      if (!KeyStep(main, step)) return 1;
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

  // Another process cannot read the bar's items under Wine, only that the
  // window has one.
  bool CheckMenu(HWND main) {
    if (o_.menu && !GetMenu(main)) return Reject("the window has no menu bar");
    return true;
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
    if (lines.empty() || lines[0] != o_.first_line)
      ok = Reject("the first log line is not \"" + ToUtf8(o_.first_line) + "\"");
    for (const std::string& wanted : o_.expect)
      if (!HasLine(lines, wanted)) ok = Reject("missing log line \"" + ToUtf8(wanted) + "\"");
    for (const std::string& bad : o_.forbid)
      for (const std::string& line : lines)
        if (line.find(bad) != std::string::npos) ok = Reject("forbidden log line \"" + ToUtf8(line) + "\"");
    return ok;
  }

  static unsigned PixelAt(const Picture& pic, const Options::Pixel& p) {
    const int x = p.x * pic.width / 1280, y = p.y * pic.height / 720;
    return pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFF;
  }

  // The first --pixel that differs, or the first --pixel-not that shows its
  // colour (numbered after the --pixel list), or -1 when all hold.
  int PixelMismatch(const Picture& pic, unsigned* got) const {
    for (size_t i = 0; i < o_.pixels.size(); ++i) {
      *got = PixelAt(pic, o_.pixels[i]);
      if (*got != o_.pixels[i].rgb) return static_cast<int>(i);
    }
    for (size_t i = 0; i < o_.pixels_not.size(); ++i) {
      *got = PixelAt(pic, o_.pixels_not[i]);
      if (*got == o_.pixels_not[i].rgb) return static_cast<int>(o_.pixels.size() + i);
    }
    return -1;
  }

  // The first frames may still be on their way (and a fade-in with them, at
  // a few frames a second on a loaded machine): the pixel checks retry for
  // up to 40 seconds before they fail, and end as soon as they hold.
  bool CheckPicture(HWND main) {
    if (o_.shot.empty() && o_.pixels.empty() && o_.pixels_not.empty() && o_.drawn.empty() &&
        o_.keys.empty())
      return true;
    Picture pic;
    unsigned got = 0;
    int bad = -1;
    DWORD limit = GetTickCount() + 40000;
    for (;;) {
      if (!Healthy()) return false;
      if (!ClientCapture(main, &pic)) return Reject("could not capture the client area");
      bad = PixelMismatch(pic, &got);
      if (bad < 0 || static_cast<LONG>(GetTickCount() - limit) > 0) break;
      Sleep(200);
    }
    first_ = pic;
    if (!o_.shot.empty()) {
      if (!kxpicture::PictureSave(pic, o_.shot)) return Reject("could not write " + o_.shot);
      std::printf("picture: %s (%dx%d)\n", o_.shot.c_str(), pic.width, pic.height);
    }
    if (bad >= 0) {
      const bool is_not = static_cast<size_t>(bad) >= o_.pixels.size();
      const Options::Pixel& p = is_not ? o_.pixels_not[static_cast<size_t>(bad) - o_.pixels.size()]
                                       : o_.pixels[static_cast<size_t>(bad)];
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d,%d) is %06X, expected %s%06X", p.x, p.y, got,
                    is_not ? "anything but " : "", p.rgb);
      return Reject(text);
    }
    for (const Options::Silhouette& b : o_.drawn)
      if (!Drawn(pic, b)) return false;
    return true;
  }

  // The box's pixels that are not the box's colour; *all := every pixel of it.
  static size_t OtherCount(const Picture& pic, const Options::Silhouette& b, size_t* all) {
    size_t other = 0;
    *all = 0;
    BoxVisit(pic, b.x0, b.y0, b.x1, b.y1, [&](size_t i) {
      other += (pic.pixels[i] & 0xFFFFFF) != b.background;
      ++*all;
    });
    return other;
  }

  // At least the box's percentage of its pixels is drawn (not its colour).
  bool Drawn(const Picture& pic, const Options::Silhouette& b) {
    size_t all = 0;
    const size_t other = OtherCount(pic, b, &all);
    const unsigned percent = all ? static_cast<unsigned>(other * 100 / all) : 0;
    std::printf("box (%d,%d)-(%d,%d): %u %% drawn over %06X\n", b.x0, b.y0, b.x1, b.y1, percent, b.background);
    if (percent >= b.percent && percent > 0) return true;
    char text[112];
    std::snprintf(text, sizeof text, "only %u %% of (%d,%d)-(%d,%d) is drawn over %06X", percent, b.x0, b.y0, b.x1,
                  b.y1, b.background);
    return Reject(text);
  }

  // A second after what the key brought went, each box shows only its colour
  // in the three pictures.
  bool BoxesStayClear(HWND main, const std::vector<Options::Silhouette>& boxes) {
    return ThreePictures(main, [&](const Picture& pic) {
      for (const Options::Silhouette& b : boxes) {
        size_t all = 0;
        const size_t other = OtherCount(pic, b, &all);
        std::printf("box (%d,%d)-(%d,%d): %zu pixels other than %06X\n", b.x0, b.y0, b.x1, b.y1, other, b.background);
        if (other > 0) {
          // The picture of what stayed, for the report.
          if (!o_.shot.empty()) KeyPictureSave(pic, "-left");
          char text[112];
          std::snprintf(text, sizeof text, "%zu of %zu pixels of (%d,%d)-(%d,%d) stay drawn after the key", other, all,
                        b.x0, b.y0, b.x1, b.y1);
          return Reject(text);
        }
      }
      return true;
    });
  }

  // Calls visit(i) with the index of every pixel of `pic` inside the
  // base-screen box (x0, y0)-(x1, y1).
  template <typename Visit>
  static void BoxVisit(const Picture& pic, int x0, int y0, int x1, int y1, Visit visit) {
    for (int y = y0 * pic.height / 720; y < y1 * pic.height / 720; ++y)
      for (int x = x0 * pic.width / 1280; x < x1 * pic.width / 1280; ++x) visit(static_cast<size_t>(y) * pic.width + x);
  }

  // Two pictures `ms` apart must differ somewhere inside the box.
  bool CheckChanges(HWND main) {
    const Options::Box& b = o_.changes;
    Picture first, second;
    if (!ClientCapture(main, &first)) return Reject("could not capture the client area");
    Sleep(b.ms);
    if (!Healthy()) return false;
    if (!ClientCapture(main, &second)) return Reject("could not capture the client area");
    if (first.width != second.width || first.height != second.height)
      return Reject("the client area changed size between two pictures");
    size_t changed = 0;
    BoxVisit(first, b.x0, b.y0, b.x1, b.y1,
             [&](size_t i) { changed += (first.pixels[i] & 0xFFFFFF) != (second.pixels[i] & 0xFFFFFF); });
    std::printf("box (%d,%d)-(%d,%d): %zu pixels changed in %lu ms\n", b.x0, b.y0, b.x1, b.y1, changed,
                static_cast<unsigned long>(b.ms));
    if (changed == 0) return Reject("nothing changed inside the box between two pictures");
    return true;
  }

  static bool Near(unsigned pixel, unsigned rgb) {
    for (int shift : {16, 8, 0}) {
      const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
      if (a - b > 12 || b - a > 12) return false;
    }
    return true;
  }
  static unsigned Darkened(unsigned rgb, unsigned percent) {
    unsigned out = 0;
    for (int shift : {16, 8, 0}) out |= (((rgb >> shift) & 0xFF) * percent / 100) << shift;
    return out;
  }
  static unsigned Brightness(unsigned pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); }

  // What the box checks found in one picture; empty when all hold.
  std::string BoxFaults(const Picture& pic, bool clusters, std::string* report) const {
    std::string faults;
    char text[200];
    for (const Options::ColourCount& c : o_.colour_counts) {
      unsigned n = 0;
      BoxVisit(pic, c.x0, c.y0, c.x1, c.y1, [&](size_t i) { n += Near(pic.pixels[i] & 0xFFFFFF, c.rgb); });
      std::snprintf(text, sizeof text, "box (%d,%d)-(%d,%d): %u pixels of %06X (at least %u)\n", c.x0, c.y0, c.x1,
                    c.y1, n, c.rgb, c.min);
      *report += text;
      if (n < c.min) faults += text;
    }
    for (const Options::Clusters& c : o_.clusters) {
      if (!clusters) break;
      const unsigned dark = Darkened(c.rgb, c.percent);
      unsigned lit = 0, shadowed = 0;
      double lit_sum = 0, shadowed_sum = 0;
      BoxVisit(pic, c.x0, c.y0, c.x1, c.y1, [&](size_t i) {
        const unsigned p = pic.pixels[i] & 0xFFFFFF;
        if (Near(p, c.rgb)) {
          ++lit;
          lit_sum += Brightness(p);
        } else if (Near(p, dark)) {
          ++shadowed;
          shadowed_sum += Brightness(p);
        }
      });
      const double ratio = lit && shadowed ? 100.0 * (shadowed_sum / shadowed) / (lit_sum / lit) : 0;
      std::snprintf(text, sizeof text,
                    "clusters (%d,%d)-(%d,%d): %u pixels near %06X, %u near %06X (at least %u each), "
                    "brightness %.1f %% (%u expected)\n",
                    c.x0, c.y0, c.x1, c.y1, lit, c.rgb, shadowed, dark, c.min, ratio, c.percent);
      *report += text;
      if (lit < c.min || shadowed < c.min || ratio < c.percent - 4.0 || ratio > c.percent + 4.0) faults += text;
    }
    return faults;
  }

  // The box checks, on pictures taken until they hold (the first frames
  // may still be fading in) or twenty seconds have passed.
  bool CheckBoxes(HWND main) {
    if (o_.colour_counts.empty() && o_.clusters.empty()) return true;
    bool clusters = true;
    for (const std::string& line : LogLines(process_.dwProcessId)) {
      for (const std::string& unless : o_.clusters_unless) {
        if (line != unless) continue;
        std::printf("clusters: not checked, the log says \"%s\"\n", ToUtf8(line).c_str());
        clusters = false;
      }
    }
    const DWORD limit = GetTickCount() + 20000;
    for (;;) {
      if (!Healthy()) return false;
      Picture pic;
      if (!ClientCapture(main, &pic)) return Reject("could not capture the client area");
      std::string report;
      const std::string faults = BoxFaults(pic, clusters, &report);
      if (faults.empty()) {
        std::printf("%s", report.c_str());
        return true;
      }
      if (static_cast<LONG>(GetTickCount() - limit) > 0) {
        std::printf("%s", report.c_str());
        return Reject("box checks failed:\n" + faults);
      }
      Sleep(250);
    }
  }

  // The colour of base-screen pixel `p` now; false when no capture was made.
  bool PixelNow(HWND main, const Options::Pixel& p, unsigned* got) {
    Picture pic;
    if (!ClientCapture(main, &pic)) return false;
    *got = PixelAt(pic, p);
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

  // After a second for the key to take effect, three pictures a quarter
  // second apart, each handed to `check` (false: stop, the run failed).
  template <typename Check>
  bool ThreePictures(HWND main, Check check) {
    for (int i = 0; i < 3; ++i) {
      Sleep(i == 0 ? 1000 : 250);
      if (!Healthy()) return false;
      Picture pic;
      if (!ClientCapture(main, &pic)) return Reject("could not capture the client area");
      if (!check(pic)) return false;
    }
    return true;
  }

  // Each pixel shows another colour than its `rgb` in the three pictures.
  bool PixelsStayOther(HWND main, const std::vector<Options::Pixel>& pixels) {
    return ThreePictures(main, [&](const Picture& pic) {
      for (const Options::Pixel& p : pixels) {
        const unsigned got = PixelAt(pic, p);
        if (got == p.rgb) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d,%d) shows %06X after the key", p.x, p.y, got);
          return Reject(text);
        }
        std::printf("pixel (%d,%d) is %06X\n", p.x, p.y, got);
      }
      return true;
    });
  }

  // The box's pixels other than the background in `pic` and in the first
  // picture overlap by at least the percentage of their union.
  bool SameSilhouette(const Picture& pic, const Options::Silhouette& b) {
    if (pic.width != first_.width || pic.height != first_.height)
      return Reject("the client area changed size since the first picture");
    size_t both = 0, either = 0;
    BoxVisit(pic, b.x0, b.y0, b.x1, b.y1, [&](size_t i) {
      const bool now = (pic.pixels[i] & 0xFFFFFF) != b.background;
      const bool then = (first_.pixels[i] & 0xFFFFFF) != b.background;
      both += now && then;
      either += now || then;
    });
    const unsigned percent = either ? static_cast<unsigned>(both * 100 / either) : 0;
    std::printf("silhouette (%d,%d)-(%d,%d): %zu of %zu pixels shared (%u %%)\n", b.x0, b.y0, b.x1, b.y1, both,
                either, percent);
    if (either == 0 || percent < b.percent) {
      char text[112];
      std::snprintf(text, sizeof text, "the silhouette in (%d,%d)-(%d,%d) shares %u %% with the first picture",
                    b.x0, b.y0, b.x1, b.y1, percent);
      return Reject(text);
    }
    return true;
  }

  // Saves the picture of the current key step as FILE-keyN.png (with a
  // suffix after N for a second picture of the step).
  bool KeyPictureSave(const Picture& pic, const std::string& suffix = "") {
    std::string name = o_.shot;
    const size_t dot = name.rfind('.');
    name.insert(dot == std::string::npos ? name.size() : dot, "-key" + std::to_string(keys_done_) + suffix);
    if (!kxpicture::PictureSave(pic, name)) return Reject("could not write " + name);
    std::printf("picture: %s\n", name.c_str());
    return true;
  }

  bool KeyStep(HWND main, const Options::KeyStep& step) {
    std::printf("key: %u\n", step.key);
    seen_before_key_ = LogLines(process_.dwProcessId).size();
    PostMessageA(main, WM_KEYDOWN, step.key, 1);
    if (step.hold_ms && !KeyHold(main, step)) return false;
    const DWORD since = GetTickCount();
    PostMessageA(main, WM_KEYUP, step.key, 1u | 0xC0000000u);
    std::vector<std::string> lines = LogLines(process_.dwProcessId);
    while (!AllOf(lines, step.then_expect) && GetTickCount() - since < o_.timeout_ms) {
      if (!Healthy()) return false;
      Sleep(100);
      lines = LogLines(process_.dwProcessId);
    }
    for (const std::string& wanted : step.then_expect)
      if (!HasLine(lines, wanted)) return Reject("missing log line \"" + ToUtf8(wanted) + "\" after the key");
    ++keys_done_;
    // A key that brings something for a while is pictured while it shows:
    // --then-shot-ms after the first --then-pass pixel showed.
    bool pictured = false;
    for (size_t i = 0; i < step.then_pass.size(); ++i) {
      if (!PixelWait(main, step.then_pass[i], true, since)) return false;
      if (i == 0 && (!o_.shot.empty() || !step.then_drawn.empty())) {
        Sleep(step.shot_ms);
        Picture pic;
        if (!ClientCapture(main, &pic)) return Reject("could not capture the client area");
        if (!o_.shot.empty() && !KeyPictureSave(pic)) return false;
        pictured = true;
        for (const Options::Silhouette& b : step.then_drawn)
          if (!Drawn(pic, b)) return false;
      }
      if (!PixelWait(main, step.then_pass[i], false, since)) return false;
    }
    if (!step.then_clear.empty() && !BoxesStayClear(main, step.then_clear)) return false;
    if (!step.then_differ.empty() && !PixelsStayOther(main, step.then_differ)) return false;
    if (!step.then_silhouette.empty() || (!o_.shot.empty() && !pictured)) {
      if (step.then_differ.empty()) Sleep(1000);  // the key takes effect
      Picture pic;
      if (!ClientCapture(main, &pic)) return Reject("could not capture the client area");
      if (!o_.shot.empty() && !pictured && !KeyPictureSave(pic)) return false;
      for (const Options::Silhouette& b : step.then_silhouette)
        if (!SameSilhouette(pic, b)) return false;
    }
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

  // Holds the key down for the step's time: a key-down message with the
  // repeat bit every 100 ms, as a held key gives. The key acts only on its
  // release: none of the step's expected lines may come meanwhile.
  bool KeyHold(HWND main, const Options::KeyStep& step) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < step.hold_ms) {
      Sleep(100);
      if (!Healthy()) return false;
      PostMessageA(main, WM_KEYDOWN, step.key, 1u | 0x40000000u);
      const std::vector<std::string> lines = LogLines(process_.dwProcessId);
      for (const std::string& wanted : step.then_expect) {
        for (size_t i = seen_before_key_; i < lines.size(); ++i)
          if (lines[i] == wanted)
            return Reject("\"" + ToUtf8(wanted) + "\" came while the key was held, before its release");
      }
    }
    std::printf("key held %lu ms\n", static_cast<unsigned long>(step.hold_ms));
    return true;
  }

  int Close(HWND main) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    const DWORD since = GetTickCount();
    const DWORD limit = since + 30000;
    while (!Exited()) {
      std::string dialog;
      if (UnexpectedDialog(process_.dwProcessId, o_, &dialog)) return Fail("dialog while closing: " + dialog);
      if (static_cast<LONG>(GetTickCount() - limit) > 0) return Fail("the program did not exit after WM_CLOSE");
      Sleep(50);
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    if (code != 0) return Fail("exit code " + std::to_string(static_cast<long>(code)) + " after WM_CLOSE");
    std::printf("closed with exit code 0 after %lu ms\n", static_cast<unsigned long>(GetTickCount() - since));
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
  Picture first_;  // the first picture, taken once the program had started
  int keys_done_ = 0;
};

}  // namespace

int main() {
  Options options;
  if (!ParseOptions(&options)) {
    std::printf("usage: kx_smoke_driver --exe NAME.exe [--first-line LINE] [--menu] "
                "[--expect LINE]... [--forbid TEXT]... "
                "[--allow-dialog CAPTION]... [--shot FILE.png] [--pixel X,Y,RRGGBB]... "
                "[--pixel-not X,Y,RRGGBB]... [--drawn X0,Y0,X1,Y1,RRGGBB,PERCENT]... "
                "[--box-changes X0,Y0,X1,Y1,MS] [--timeout-ms N] "
                "[--colour-count X0,Y0,X1,Y1,RRGGBB,MIN]... "
                "[--clusters X0,Y0,X1,Y1,RRGGBB,PERCENT,MIN [--clusters-unless LINE]...] "
                "[--key VK [--then-hold-ms MS] [--then-expect LINE]... [--then-pass X,Y,RRGGBB]... "
                "[--then-drawn X0,Y0,X1,Y1,RRGGBB,PERCENT]... [--then-clear X0,Y0,X1,Y1,RRGGBB]... "
                "[--then-differ X,Y,RRGGBB]... "
                "[--then-silhouette X0,Y0,X1,Y1,RRGGBB,PERCENT]... [--then-shot-ms MS]]...\n");
    return 2;
  }
  return kxtest::ResultFileRun([&] {
    Run run(options);
    return run.Go();
  });
}
