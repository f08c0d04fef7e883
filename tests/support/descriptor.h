// Every byte of a file descriptor, read from its start. A header of its own
// so that the fuzz targets, which link no test fixture, read the same way.
#pragma once

#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

inline std::string ReadDescriptor(int fd) {
  std::string bytes;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  long n;
  while ((n = static_cast<long>(read(fd, buffer, sizeof buffer))) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}
