/*
 * Runs a modal dialog that edits a heap copy of the device settings through a cascade of combo
 * boxes. Each handler stores its list's selection into the half in use and refills the lists that
 * depend on it, from adapter and device through mode, formats and resolution down to multisample
 * quality. Every programmatic selection goes through ComboSelect, which posts a selection-change
 * message, so the next handler runs later from the dialog's message loop rather than inside the
 * current one. The static dialog procedure reaches the object through one file-wide pointer and
 * binds it to its window on WM_INITDIALOG. OK is refused with a beep until the half in use names a
 * consistent adapter, device and combination.
 */
#include "core/display/settings_dialog.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/display/device.h"
#include "core/display/device_enum.h"

namespace KXL {

namespace {

// Control ids of dialog resource 144.
constexpr int kDialogResource = 144;
constexpr int kDeviceCombo = 1000;
constexpr int kAdapterCombo = 1002;
constexpr int kAdapterFormatCombo = 1003;
constexpr int kResolutionCombo = 1004;
constexpr int kMultisampleCombo = 1005;
constexpr int kRefreshRateCombo = 1006;
constexpr int kBackBufferFormatCombo = 1007;
constexpr int kDepthStencilCombo = 1008;
constexpr int kVertexProcessingCombo = 1009;
constexpr int kPresentIntervalCombo = 1010;
constexpr int kMultisampleQualityCombo = 1011;
constexpr int kWindowedRadio = 1016;
constexpr int kFullscreenRadio = 1018;

// The open dialog, for the static dialog procedure.
SettingsDialog* g_open_dialog = nullptr;

const char* DeviceTypeText(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return "D3DDEVTYPE_HAL";
    case D3DDEVTYPE_REF: return "D3DDEVTYPE_REF";
    case D3DDEVTYPE_SW: return "D3DDEVTYPE_SW";
    default: return "Unknown devType";
  }
}

void MultisampleTypeText(D3DMULTISAMPLE_TYPE type, char* out, size_t size) {
  if (type == D3DMULTISAMPLE_NONE) {
    std::snprintf(out, size, "D3DMULTISAMPLE_NONE");
  } else if (type == D3DMULTISAMPLE_NONMASKABLE) {
    std::snprintf(out, size, "D3DMULTISAMPLE_NONMASKABLE");
  } else if (type >= D3DMULTISAMPLE_2_SAMPLES && type <= D3DMULTISAMPLE_16_SAMPLES) {
    // The multisample enumerators from 2 to 16 equal their sample counts, so 4 prints
    // D3DMULTISAMPLE_4_SAMPLES.
    std::snprintf(out, size, "D3DMULTISAMPLE_%d_SAMPLES", static_cast<int>(type));
  } else {
    std::snprintf(out, size, "Unknown Multisample Type");
  }
}

const char* VertexProcessingText(int32_t type) {
  switch (type) {
    case SOFTWARE_VP: return "SOFTWARE_VP";
    case MIXED_VP: return "MIXED_VP";
    case HARDWARE_VP: return "HARDWARE_VP";
    case PURE_HARDWARE_VP: return "PURE_HARDWARE_VP";
    default: return "Unknown VertexProcessingType";
  }
}

const char* PresentIntervalText(UINT interval) {
  switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT: return "D3DPRESENT_INTERVAL_DEFAULT";
    case D3DPRESENT_INTERVAL_ONE: return "D3DPRESENT_INTERVAL_ONE";
    case D3DPRESENT_INTERVAL_TWO: return "D3DPRESENT_INTERVAL_TWO";
    case D3DPRESENT_INTERVAL_THREE: return "D3DPRESENT_INTERVAL_THREE";
    case D3DPRESENT_INTERVAL_FOUR: return "D3DPRESENT_INTERVAL_FOUR";
    case D3DPRESENT_INTERVAL_IMMEDIATE: return "D3DPRESENT_INTERVAL_IMMEDIATE";
    default: return "Unknown PresentInterval";
  }
}

// A resolution item's value: height in the high 16 bits, width in the low.
uintptr_t ResolutionValue(UINT width, UINT height) {
  // For 1024 by 768: (768 << 16) + 1024 = 50332672. ResolutionChanged unpacks the low 16 bits as
  // the width and the rest as the height. Widths above 65535 would lose their high bits.
  return (static_cast<uintptr_t>(height) << 16) + (width & 0xFFFF);
}

void ResolutionText(UINT width, UINT height, char* out, size_t size) {
  std::snprintf(out, size, "%d by %d", static_cast<int>(width), static_cast<int>(height));
}

void RefreshRateText(UINT rate, char* out, size_t size) {
  if (rate == 0) {
    // A rate of 0 is shown as Default Rate rather than 0 Hz.
    std::snprintf(out, size, "Default Rate");
  } else {
    std::snprintf(out, size, "%d Hz", static_cast<int>(rate));
  }
}

// True when the half names an adapter, one of its devices and one of that
// device's combinations of the half's kind: something a device can be made of.
bool HalfComplete(const DeviceSettingsHalf& half, bool windowed) {
  // A pointer that is set but not found in its parent's list, such as a combination of a device
  // chosen earlier, fails just as a null one does.
  if (half.Adapter == nullptr || half.Device == nullptr || half.Combo == nullptr) return false;
  return half.Adapter->Devices.Contains(half.Device) && half.Device->Combos.Contains(half.Combo) &&
         (half.Combo->IsWindowed != 0) == windowed;
}

}  // namespace

// The settings are copied, so the caller's record stays unchanged while the dialog edits;
// registering here lets DialogProc find the object.
SettingsDialog::SettingsDialog(DeviceEnum* enumeration, const DeviceSettings& settings)
    : enumeration_(enumeration), settings_(new DeviceSettings(settings)) {
  g_open_dialog = this;
}

SettingsDialog::~SettingsDialog() {
  // Cleared only while it names this dialog, so destroying an older dialog leaves a newer one
  // reachable.
  if (g_open_dialog == this) g_open_dialog = nullptr;
}

INT_PTR SettingsDialog::Show(HWND owner) {
  // Registered again because another dialog made since then may have taken the pointer. hwnd_ is
  // cleared so that DialogProc ignores messages until WM_INITDIALOG names the window.
  g_open_dialog = this;
  hwnd_ = nullptr;
  // Blocks until EndDialog; any other result, including a failed creation, is reported as
  // IDCANCEL.
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialogResource),
                                   owner, DialogProc, 0);
  return result == IDOK ? IDOK : IDCANCEL;
}

INT_PTR CALLBACK SettingsDialog::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages before WM_INITDIALOG, such as WM_SETFONT, and messages of other windows return FALSE
  // for default processing.
  SettingsDialog* dialog = g_open_dialog;
  if (dialog == nullptr) return FALSE;
  if (message == WM_INITDIALOG) dialog->hwnd_ = hwnd;
  if (dialog->hwnd_ != hwnd) return FALSE;
  return dialog->OnMessage(message, wparam, lparam);
}

INT_PTR SettingsDialog::OnMessage(UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    OnInitDialog();
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // The control id and the notification code share wparam.
  int id = LOWORD(wparam);
  int code = HIWORD(wparam);
  switch (id) {
    case IDOK:
      // A half that names no usable combination (possible when a choice left
      // the dependent lists empty) would make a device of mismatched parts.
      if (!HalfComplete(settings_->Current(), settings_->Windowed != 0)) {
        MessageBeep(MB_ICONWARNING);
        return TRUE;
      }
      EndDialog(hwnd_, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(hwnd_, IDCANCEL);
      return TRUE;
    // The radio buttons act on any notification, not only on a click.
    case kWindowedRadio:
    case kFullscreenRadio:
      WindowedFullscreenChanged();
      return TRUE;
    default:
      break;
  }
  // Every other control acts only on a selection change, including the ones ComboSelect posts.
  if (code != CBN_SELCHANGE) return FALSE;
  switch (id) {
    case kAdapterCombo: AdapterChanged(); break;
    case kDeviceCombo: DeviceChanged(); break;
    case kAdapterFormatCombo: AdapterFormatChanged(); break;
    case kResolutionCombo: ResolutionChanged(); break;
    case kRefreshRateCombo: RefreshRateChanged(); break;
    case kBackBufferFormatCombo: BackBufferFormatChanged(); break;
    case kDepthStencilCombo: DepthStencilFormatChanged(); break;
    case kMultisampleCombo: MultiSampleTypeChanged(); break;
    case kMultisampleQualityCombo: MultiSampleQualityChanged(); break;
    case kVertexProcessingCombo: VertexProcessingChanged(); break;
    case kPresentIntervalCombo: PresentIntervalChanged(); break;
    default: return FALSE;
  }
  return TRUE;
}

// Fills only the adapter list and selects an entry; the posted selection change starts
// AdapterChanged, and the rest of the cascade follows from there. The adapter is matched by
// ordinal, taken from the combination first, else from the half's adapter; -1 matches none, so the
// first adapter is taken.
void SettingsDialog::OnInitDialog() {
  const DeviceSettingsHalf& half = settings_->Current();
  int32_t ordinal = half.Combo ? half.Combo->AdapterOrdinal
                               : (half.Adapter ? half.Adapter->AdapterOrdinal : -1);
  for (uint32_t i = 0; enumeration_ && i < enumeration_->Adapters.Count; ++i) {
    AdapterInfo* adapter = enumeration_->Adapters.At(i);
    char description[512];
    StrCopySafe(description, adapter->AdapterIdentifier.Description, sizeof(description));
    ComboAdd(kAdapterCombo, description, reinterpret_cast<uintptr_t>(adapter));
    if (adapter->AdapterOrdinal == ordinal) ComboSelect(kAdapterCombo, static_cast<int>(i));
  }
  ComboEnsureSelection(kAdapterCombo);
}

// --- the cascade ---

void SettingsDialog::AdapterChanged() {
  // Lists the adapter's devices by type and preselects the one of the same type as the half's
  // combination, else the first.
  if (!ComboHasSelection(kAdapterCombo)) return;
  AdapterInfo* adapter = reinterpret_cast<AdapterInfo*>(ComboSelectedValue(kAdapterCombo));
  DeviceSettingsHalf& half = settings_->Current();
  half.Adapter = adapter;
  ComboClear(kDeviceCombo);
  for (uint32_t i = 0; i < adapter->Devices.Count; ++i) {
    DeviceInfo* device = adapter->Devices.At(i);
    ComboAdd(kDeviceCombo, DeviceTypeText(device->DevType), reinterpret_cast<uintptr_t>(device));
    // Each match posts its own selection change, and each DeviceChanged reads the current
    // selection, so with two matches the later one rules.
    if (half.Combo && device->DevType == half.Combo->DevType) {
      ComboSelect(kDeviceCombo, static_cast<int>(i));
    }
  }
  ComboEnsureSelection(kDeviceCombo);
}

void SettingsDialog::DeviceChanged() {
  if (!ComboHasSelection(kDeviceCombo)) return;
  DeviceInfo* device = reinterpret_cast<DeviceInfo*>(ComboSelectedValue(kDeviceCombo));
  DeviceSettingsHalf& half = settings_->Current();
  DeviceInfo* previous = half.Device;
  half.Device = device;
  // Scans the device's combinations so that each radio button is enabled only when a combination
  // of that kind exists.
  bool windowed_possible = false;
  bool fullscreen_possible = false;
  for (uint32_t i = 0; i < device->Combos.Count; ++i) {
    if (device->Combos.At(i)->IsWindowed) {
      windowed_possible = true;
    } else {
      fullscreen_possible = true;
    }
  }
  EnableWindow(GetDlgItem(hwnd_, kWindowedRadio), windowed_possible);
  EnableWindow(GetDlgItem(hwnd_, kFullscreenRadio), fullscreen_possible);
  // Windowed use when chosen and possible; full screen otherwise, unless this
  // device has only windowed combinations (a disabled, checked "Fullscreen"
  // would leave every list below empty).
  bool windowed = (settings_->Windowed && windowed_possible) || !fullscreen_possible;
  // The half being left keeps its own device: the new one has no
  // combination of that kind, and the half's combination still names the
  // old device.
  if (windowed != (settings_->Windowed != 0)) half.Device = previous;
  CheckRadioButton(hwnd_, kWindowedRadio, kFullscreenRadio,
                   windowed ? kWindowedRadio : kFullscreenRadio);
  // CheckRadioButton only sets check marks and sends no notification, so the mode change is
  // applied by a direct call.
  WindowedFullscreenChanged();
}

void SettingsDialog::WindowedFullscreenChanged() {
  // The mode is read from the radio buttons and written to settings_->Windowed, and the selected
  // adapter and device go into that half, so the half in use may change here.
  if (!ComboHasSelection(kAdapterCombo) || !ComboHasSelection(kDeviceCombo)) return;
  AdapterInfo* adapter = reinterpret_cast<AdapterInfo*>(ComboSelectedValue(kAdapterCombo));
  DeviceInfo* device = reinterpret_cast<DeviceInfo*>(ComboSelectedValue(kDeviceCombo));
  char text[64];
  if (IsDlgButtonChecked(hwnd_, kWindowedRadio) == BST_CHECKED) {
    settings_->Windowed = 1;
    DeviceSettingsHalf& half = settings_->WindowedSettings;
    half.Adapter = adapter;
    half.Device = device;
    // Windowed use has one mode, the half's stored desktop mode: each of the three lists gets that
    // single entry, selected, then disabled. The posted selections carry the cascade on to the
    // back-buffer list.
    const D3DDISPLAYMODE& mode = half.DisplayMode;
    ComboClear(kAdapterFormatCombo);
    ComboAdd(kAdapterFormatCombo, FormatName(mode.Format, true), mode.Format);
    ComboSelect(kAdapterFormatCombo, 0);
    ComboClear(kResolutionCombo);
    ResolutionText(mode.Width, mode.Height, text, sizeof(text));
    ComboAdd(kResolutionCombo, text, ResolutionValue(mode.Width, mode.Height));
    ComboSelect(kResolutionCombo, 0);
    ComboClear(kRefreshRateCombo);
    RefreshRateText(mode.RefreshRate, text, sizeof(text));
    ComboAdd(kRefreshRateCombo, text, mode.RefreshRate);
    ComboSelect(kRefreshRateCombo, 0);
    for (int id : {kAdapterFormatCombo, kResolutionCombo, kRefreshRateCombo}) {
      EnableWindow(GetDlgItem(hwnd_, id), FALSE);
    }
    return;
  }
  settings_->Windowed = 0;
  DeviceSettingsHalf& half = settings_->FullscreenSettings;
  half.Adapter = adapter;
  half.Device = device;
  ComboClear(kAdapterFormatCombo);
  for (uint32_t i = 0; i < device->Combos.Count; ++i) {
    DeviceCombo* combo = device->Combos.At(i);
    if (combo->IsWindowed) continue;
    const char* name = FormatName(combo->AdapterFormat, true);
    // Each format name is listed once, though several combinations share an adapter format with
    // different back-buffer formats.
    if (ComboContainsText(kAdapterFormatCombo, name)) continue;
    ComboAdd(kAdapterFormatCombo, name, combo->AdapterFormat);
  }
  // The half's current display format is preferred; if the device lacks it, the first format is
  // taken.
  ComboSelectValue(kAdapterFormatCombo, half.DisplayMode.Format);
  ComboEnsureSelection(kAdapterFormatCombo);
  for (int id : {kAdapterFormatCombo, kResolutionCombo, kRefreshRateCombo}) {
    EnableWindow(GetDlgItem(hwnd_, id), TRUE);
  }
}

void SettingsDialog::AdapterFormatChanged() {
  if (!ComboHasSelection(kAdapterFormatCombo)) return;
  D3DFORMAT format = static_cast<D3DFORMAT>(ComboSelectedValue(kAdapterFormatCombo));
  DeviceSettingsHalf& half = settings_->Current();
  if (half.Adapter == nullptr || half.Device == nullptr) return;
  char text[64];
  // Only full-screen use chooses a mode; the format becomes the display mode's, and the
  // resolutions available in it are listed, each once.
  if (!settings_->Windowed) {
    half.DisplayMode.Format = format;
    ComboClear(kResolutionCombo);
    for (uint32_t i = 0; i < half.Adapter->DisplayModes.Count; ++i) {
      const D3DDISPLAYMODE* mode = &half.Adapter->DisplayModes.At(i);
      if (mode->Format != format) continue;
      ResolutionText(mode->Width, mode->Height, text, sizeof(text));
      if (ComboContainsText(kResolutionCombo, text)) continue;
      ComboAdd(kResolutionCombo, text, ResolutionValue(mode->Width, mode->Height));
    }
    // The stored size is kept when the new format offers it, else the first resolution listed is
    // taken.
    ComboSelectValue(kResolutionCombo, ResolutionValue(half.DisplayMode.Width, half.DisplayMode.Height));
    ComboEnsureSelection(kResolutionCombo);
  }
  ComboClear(kBackBufferFormatCombo);
  for (uint32_t i = 0; i < half.Device->Combos.Count; ++i) {
    DeviceCombo* combo = half.Device->Combos.At(i);
    // Back-buffer formats come from combinations of the mode in use whose adapter format equals
    // the display mode's format, which for windowed use is the desktop's.
    if ((combo->IsWindowed != 0) != (settings_->Windowed != 0)) continue;
    if (combo->AdapterFormat != half.DisplayMode.Format) continue;
    const char* name = FormatName(combo->BackBufferFormat, true);
    if (ComboContainsText(kBackBufferFormatCombo, name)) continue;
    ComboAdd(kBackBufferFormatCombo, name, combo->BackBufferFormat);
  }
  // Without a combination yet, the first back-buffer format is taken.
  if (half.Combo) ComboSelectValue(kBackBufferFormatCombo, half.Combo->BackBufferFormat);
  ComboEnsureSelection(kBackBufferFormatCombo);
}

void SettingsDialog::ResolutionChanged() {
  // Windowed use has a fixed mode, so the selection changes posted for its single entries are
  // ignored here and in RefreshRateChanged.
  if (settings_->Windowed || !ComboHasSelection(kResolutionCombo)) return;
  DeviceSettingsHalf& half = settings_->FullscreenSettings;
  if (half.Adapter == nullptr) return;
  uintptr_t value = ComboSelectedValue(kResolutionCombo);
  // Unpacks ResolutionValue: for 50332672 the low 16 bits give width 1024 and the high bits give
  // height 768.
  half.DisplayMode.Width = static_cast<UINT>(value & 0xFFFF);
  half.DisplayMode.Height = static_cast<UINT>(value >> 16);
  ComboClear(kRefreshRateCombo);
  char text[64];
  for (uint32_t i = 0; i < half.Adapter->DisplayModes.Count; ++i) {
    const D3DDISPLAYMODE* mode = &half.Adapter->DisplayModes.At(i);
    if (mode->Format != half.DisplayMode.Format || mode->Width != half.DisplayMode.Width ||
        mode->Height != half.DisplayMode.Height) {
      continue;
    }
    RefreshRateText(mode->RefreshRate, text, sizeof(text));
    if (ComboContainsText(kRefreshRateCombo, text)) continue;
    ComboAdd(kRefreshRateCombo, text, mode->RefreshRate);
  }
  // The stored rate is kept when it is listed for the new size, else the first rate is taken.
  ComboSelectValue(kRefreshRateCombo, half.DisplayMode.RefreshRate);
  ComboEnsureSelection(kRefreshRateCombo);
}

void SettingsDialog::RefreshRateChanged() {
  if (settings_->Windowed || !ComboHasSelection(kRefreshRateCombo)) return;
  settings_->FullscreenSettings.DisplayMode.RefreshRate =
      static_cast<UINT>(ComboSelectedValue(kRefreshRateCombo));
}

void SettingsDialog::BackBufferFormatChanged() {
  // Both format lists must have a selection; the pair and the mode in use pick the half's
  // combination. With no match, the half keeps its old combination and the lists below are left as
  // they were.
  if (!ComboHasSelection(kBackBufferFormatCombo) || !ComboHasSelection(kAdapterFormatCombo)) return;
  DeviceSettingsHalf& half = settings_->Current();
  if (half.Device == nullptr) return;
  D3DFORMAT adapter_format = static_cast<D3DFORMAT>(ComboSelectedValue(kAdapterFormatCombo));
  D3DFORMAT back_buffer = static_cast<D3DFORMAT>(ComboSelectedValue(kBackBufferFormatCombo));
  DeviceCombo* found = nullptr;
  for (uint32_t i = 0; i < half.Device->Combos.Count && found == nullptr; ++i) {
    DeviceCombo* combo = half.Device->Combos.At(i);
    if ((combo->IsWindowed != 0) == (settings_->Windowed != 0) &&
        combo->AdapterFormat == adapter_format && combo->BackBufferFormat == back_buffer) {
      found = combo;
    }
  }
  if (found == nullptr) return;
  half.Combo = found;

  ComboClear(kDepthStencilCombo);
  // Follows the enumeration's flag, not the display's UseDepthBuffer, when deciding whether depth
  // formats are offered.
  if (enumeration_->UsesDepthBuffer) {
    EnableWindow(GetDlgItem(hwnd_, kDepthStencilCombo), TRUE);
    for (uint32_t i = 0; i < found->DepthStencilFormats.Count; ++i) {
      D3DFORMAT format = found->DepthStencilFormats.At(i);
      ComboAdd(kDepthStencilCombo, FormatName(format, true), format);
    }
    // Previously chosen values are kept where the new combination offers them; otherwise each list
    // falls back to its first entry.
    ComboSelectValue(kDepthStencilCombo, static_cast<uintptr_t>(half.DepthStencilFormat));
    ComboEnsureSelection(kDepthStencilCombo);
  } else {
    // Selected, so that the multisample list below it is still filled.
    ComboAdd(kDepthStencilCombo, "(not used)", 0);
    ComboSelect(kDepthStencilCombo, 0);
    EnableWindow(GetDlgItem(hwnd_, kDepthStencilCombo), FALSE);
  }

  ComboClear(kVertexProcessingCombo);
  for (uint32_t i = 0; i < found->VertexProcessingTypes.Count; ++i) {
    int32_t type = found->VertexProcessingTypes.At(i);
    ComboAdd(kVertexProcessingCombo, VertexProcessingText(type), static_cast<uintptr_t>(type));
  }
  ComboSelectValue(kVertexProcessingCombo, static_cast<uintptr_t>(half.VertexProcessing));
  ComboEnsureSelection(kVertexProcessingCombo);

  ComboClear(kPresentIntervalCombo);
  for (uint32_t i = 0; i < found->PresentIntervals.Count; ++i) {
    UINT interval = found->PresentIntervals.At(i);
    ComboAdd(kPresentIntervalCombo, PresentIntervalText(interval), interval);
  }
  ComboSelectValue(kPresentIntervalCombo, static_cast<uintptr_t>(half.PresentInterval));
  ComboEnsureSelection(kPresentIntervalCombo);
}

void SettingsDialog::DepthStencilFormatChanged() {
  if (!ComboHasSelection(kDepthStencilCombo)) return;
  DeviceSettingsHalf& half = settings_->Current();
  // Needs the combination that BackBufferFormatChanged set. The stored depth format changes only
  // when a depth buffer is used, so the placeholder's 0 never overwrites it.
  if (half.Combo == nullptr) return;
  D3DFORMAT depth = static_cast<D3DFORMAT>(ComboSelectedValue(kDepthStencilCombo));
  if (enumeration_->UsesDepthBuffer) half.DepthStencilFormat = depth;
  ComboClear(kMultisampleCombo);
  char text[64];
  for (uint32_t i = 0; i < half.Combo->MultiSampleTypes.Count; ++i) {
    D3DMULTISAMPLE_TYPE type = half.Combo->MultiSampleTypes.At(i);
    // Skips each type that the combination's Conflicting reports for this depth format, so the
    // list may end up empty and the cascade stops here.
    if (half.Combo->Conflicting(depth, type)) continue;
    MultisampleTypeText(type, text, sizeof(text));
    ComboAdd(kMultisampleCombo, text, static_cast<uintptr_t>(type));
  }
  ComboSelectValue(kMultisampleCombo, static_cast<uintptr_t>(half.MultisampleType));
  ComboEnsureSelection(kMultisampleCombo);
}

void SettingsDialog::MultiSampleTypeChanged() {
  if (!ComboHasSelection(kMultisampleCombo)) return;
  DeviceSettingsHalf& half = settings_->Current();
  if (half.Combo == nullptr) return;
  D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(ComboSelectedValue(kMultisampleCombo));
  half.MultisampleType = type;
  // MultiSampleQualities is read at the index where the type is found in MultiSampleTypes: a count
  // of 3 lists qualities 0, 1 and 2. A type not listed gives no qualities, and MultisampleQuality
  // keeps its value.
  DWORD levels = 0;
  for (uint32_t i = 0; i < half.Combo->MultiSampleTypes.Count; ++i) {
    if (half.Combo->MultiSampleTypes.At(i) == type) {
      levels = half.Combo->MultiSampleQualities.At(i);
      break;
    }
  }
  ComboClear(kMultisampleQualityCombo);
  char text[32];
  for (DWORD quality = 0; quality < levels; ++quality) {
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(quality));
    ComboAdd(kMultisampleQualityCombo, text, quality);
  }
  ComboSelectValue(kMultisampleQualityCombo, static_cast<uintptr_t>(half.MultisampleQuality));
  ComboEnsureSelection(kMultisampleQualityCombo);
}

void SettingsDialog::MultiSampleQualityChanged() {
  if (!ComboHasSelection(kMultisampleQualityCombo)) return;
  settings_->Current().MultisampleQuality =
      static_cast<int32_t>(ComboSelectedValue(kMultisampleQualityCombo));
}

void SettingsDialog::VertexProcessingChanged() {
  if (!ComboHasSelection(kVertexProcessingCombo)) return;
  settings_->Current().VertexProcessing =
      static_cast<int32_t>(ComboSelectedValue(kVertexProcessingCombo));
}

void SettingsDialog::PresentIntervalChanged() {
  if (!ComboHasSelection(kPresentIntervalCombo)) return;
  settings_->Current().PresentInterval =
      static_cast<int32_t>(ComboSelectedValue(kPresentIntervalCombo));
}

// --- combo helpers ---

void SettingsDialog::ComboAdd(int id, const char* text, uintptr_t value) {
  // Stores value as the item's data at the index CB_ADDSTRING returns, which is correct even in a
  // sorted list. A negative index means the string was not added, and no data is set.
  HWND combo = GetDlgItem(hwnd_, id);
  LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (index >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
}

void SettingsDialog::ComboSelect(int id, int index) {
  HWND combo = GetDlgItem(hwnd_, id);
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Posted, not sent, so the dependent handler runs after the current handler returns. Every call
  // posts, even when the index was already selected.
  PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

uintptr_t SettingsDialog::ComboSelectedValue(int id) const {
  HWND combo = GetDlgItem(hwnd_, id);
  LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  // No selection reads as 0; the handlers check ComboHasSelection first, so pointer values are
  // never taken from it.
  if (index < 0) return 0;
  return static_cast<uintptr_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

bool SettingsDialog::ComboHasSelection(int id) const {
  return SendDlgItemMessageA(hwnd_, id, CB_GETCURSEL, 0, 0) >= 0;
}

int SettingsDialog::ComboCount(int id) const {
  return static_cast<int>(SendDlgItemMessageA(hwnd_, id, CB_GETCOUNT, 0, 0));
}

void SettingsDialog::ComboClear(int id) { SendDlgItemMessageA(hwnd_, id, CB_RESETCONTENT, 0, 0); }

bool SettingsDialog::ComboContainsText(int id, const char* text) const {
  HWND combo = GetDlgItem(hwnd_, id);
  int count = ComboCount(id);
  for (int i = 0; i < count; ++i) {
    char item[200];
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // Items of 200 characters or more, or whose length cannot be read, count as different.
    if (length < 0 || length >= static_cast<LRESULT>(sizeof(item))) continue;
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (std::strcmp(item, text) == 0) return true;
  }
  return false;
}

// Selects the first item whose data equals value; with no match, nothing is selected or posted.
// Callers follow it with ComboEnsureSelection to take the first item.
void SettingsDialog::ComboSelectValue(int id, uintptr_t value) {
  int count = ComboCount(id);
  for (int i = 0; i < count; ++i) {
    if (static_cast<uintptr_t>(SendDlgItemMessageA(hwnd_, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) ==
        value) {
      ComboSelect(id, i);
      return;
    }
  }
}

void SettingsDialog::ComboEnsureSelection(int id) {
  // An existing selection is left alone; an empty list stays without one, which stops the cascade
  // at that list.
  if (!ComboHasSelection(id) && ComboCount(id) > 0) ComboSelect(id, 0);
}

}  // namespace KXL
