// Makes a registry key read-only for everyone, administrators included, as
// a key another program protects would be: a test's way to make a write
// there fail.
//   lock_key PATH      PATH under HKEY_LOCAL_MACHINE, created when missing
// Exit code 0 when locked, 1 when not.

#include <sddl.h>

#include "win32/windows_win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 1;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, argv[1], 0, nullptr, 0, WRITE_DAC, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return 1;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return 1;
  }
  const LONG set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? 0 : 1;
}
