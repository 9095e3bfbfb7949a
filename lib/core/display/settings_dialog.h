// The modal "Direct3D Settings" dialog (resource 144): lets the user pick
// adapter, device type, windowed or full-screen mode, display mode, formats,
// multisampling, vertex processing and presentation interval from the
// enumeration tree. Every choice refills the lists that depend on it.
//
// Use (DeviceChange):
//   SettingsDialog dialog(&DeviceEnumeration, current_settings);
//   if (dialog.Show(MainWindow) == IDOK) current_settings = dialog.Settings();
//
// Ownership: the dialog edits its own copy of the settings; the tree is
// borrowed and must outlive the dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace KXL {

class DeviceEnum;
struct DeviceSettings;  // device.h

class SettingsDialog {
 public:
  // Copies the settings and registers itself as the open dialog.
  SettingsDialog(DeviceEnum* enumeration, const DeviceSettings& settings);
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // Runs the dialog modal to `owner`: IDOK (1) for OK, IDCANCEL (2) for
  // Cancel (also when the dialog cannot be created).
  INT_PTR Show(HWND owner);

  // The edited copy; after OK, the settings to apply.
  const DeviceSettings& Settings() const { return *settings_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnInitDialog();

  // Handlers of the cascade, each refilling the lists below its own.
  void AdapterChanged();
  void DeviceChanged();
  void WindowedFullscreenChanged();
  void AdapterFormatChanged();
  void ResolutionChanged();
  void RefreshRateChanged();
  void BackBufferFormatChanged();
  void DepthStencilFormatChanged();
  void MultiSampleTypeChanged();
  void MultiSampleQualityChanged();
  void VertexProcessingChanged();
  void PresentIntervalChanged();

  // Combo helpers on a control id.
  void ComboAdd(int id, const char* text, uintptr_t value);
  void ComboSelect(int id, int index);  // selects and posts CBN_SELCHANGE
  uintptr_t ComboSelectedValue(int id) const;  // 0 with no selection
  bool ComboHasSelection(int id) const;
  int ComboCount(int id) const;
  void ComboClear(int id);
  bool ComboContainsText(int id, const char* text) const;
  void ComboSelectValue(int id, uintptr_t value);  // first item with the value
  void ComboEnsureSelection(int id);

  HWND hwnd_ = nullptr;
  DeviceEnum* enumeration_;
  std::unique_ptr<DeviceSettings> settings_;
};

}  // namespace KXL
