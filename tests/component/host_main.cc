// The Wine host test program of Orvane.dll.
//   orvane_host_tests.exe [FILTER]          runs the tests (names containing FILTER)
//   orvane_host_tests.exe --dump OUTPUT     writes the fixture dump for comparison
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/component/host_check.h"

int WriteFixtureDump(const wchar_t* path);

int wmain(int argc, wchar_t** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::printf("CoInitializeEx failed\n");
    return 2;
  }
  int status = 0;
  if (argc == 3 && std::wstring(argv[1]) == L"--dump") {
    status = WriteFixtureDump(argv[2]);
  } else {
    std::string filter;
    if (argc == 2)
      for (const wchar_t* c = argv[1]; *c; ++c) filter += static_cast<char>(*c);
    status = RunHostTests(filter) == 0 ? 0 : 1;
  }
  CoUninitialize();
  return status;
}
