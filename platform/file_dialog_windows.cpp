// The open-file dialog on Windows: the common dialog (comdlg32).
#include <windows.h>
#include <commdlg.h>
#include <objbase.h>

#include "platform/desktop.h"
#include "platform/platform.h"

namespace platform {

std::string open_file_dialog(const std::string& title,
                             const std::vector<std::pair<std::string, std::string>>& filters, std::string& error,
                             const std::atomic<bool>* cancel) {
  error.clear();
  // The dialog owns its thread until the user answers; it cannot be closed
  // from outside, and a cancel only drops an answer that comes too late.
  if (cancel != nullptr && cancel->load()) return "";
  // "description\0patterns\0...\0\0"
  std::wstring filter;
  for (const auto& [description, patterns] : filters) {
    filter += utf8_to_wide(description);
    filter.push_back(L'\0');
    filter += utf8_to_wide(patterns);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  std::wstring wide_title = utf8_to_wide(title);
  // The dialog runs on a thread of the launcher's own: the shell's pieces it
  // loads want a single-threaded COM apartment there.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  wchar_t file_name[1040] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file_name;
  dialog.nMaxFile = 1040;
  dialog.lpstrTitle = wide_title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  const bool chosen = GetOpenFileNameW(&dialog) != 0;
  const DWORD code = chosen ? 0 : CommDlgExtendedError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (cancel != nullptr && cancel->load()) return "";
  if (chosen) return wide_to_utf8(file_name);
  if (code != 0) error = "The file dialog could not be shown (error " + std::to_string(code) + ").";
  return "";
}

}  // namespace platform
