// The Wine host test program of Orvane.dll.
//   orvane_host_tests.exe [FILTER]          runs the tests (names containing FILTER)
//   orvane_host_tests.exe --dump OUTPUT     writes the fixture dump for comparison
//   orvane_host_tests.exe --dump OUTPUT LOCALE
//                                           the same after _wsetlocale(LC_ALL, LOCALE),
//                                           which must give a comma as decimal point
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/component/host_check.h"

int WriteFixtureDump(const wchar_t* path);

int wmain(int argc, wchar_t** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::printf("CoInitializeEx failed\n");
    return 2;
  }
  int status = 0;
  if ((argc == 3 || argc == 4) && std::wstring(argv[1]) == L"--dump") {
    if (argc == 4 && (_wsetlocale(LC_ALL, argv[3]) == nullptr ||
                      std::strcmp(std::localeconv()->decimal_point, ",") != 0)) {
      std::printf("locale %ls is not available with a comma as decimal point\n", argv[3]);
      CoUninitialize();
      return 3;
    }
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
