/*
 * Gives the compiler its log, debug output, script streams and raw file handles. Log, debug and
 * archive calls go to a host callback when one is set, otherwise to a built-in fallback such as
 * stderr or fopen. The callbacks are file-level globals looked up at each call, so setting one
 * acts from the next call on and setting null brings the fallback back. The built-in openers turn
 * a name into a host path first, while an installed archive gets the name unchanged. The handle
 * functions are written once for POSIX and once for Windows under the same declarations.
 */
#include "platform/services.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/cp932.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
ScenacLogWriter g_logWriter;
ScenacDebugWriter g_debugWriter;
ScenacArchiveOpen g_archiveOpen;
ScenacArchiveClose g_archiveClose;

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
void PutLittle32(void *at, uint32_t v) {
  unsigned char *p = static_cast<unsigned char *>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The size of an open file, leaving it at its start; -1 when unknown. A
// regular file's size comes from its directory entry: seeking to the end
// and back would make the stream read the file's last block twice.
long long FileSize(FILE *f) {
#ifndef _WIN32
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<long long>(st.st_size);
#endif
  // Reached on Windows, and elsewhere when fstat fails or the file is not a regular one. A stream
  // that cannot seek leaves size at -1.
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  return size >= 0 && fseek(f, 0, SEEK_SET) == 0 ? size : -1;
}

FILE *PlainOpen(const char *name, void *info) {
  char path[4096];
  if (!Path_FromScenarioName(name, path, sizeof path)) return nullptr;
  FILE *f = fopen(path, "rb");
  if (!f) return nullptr;
  // The whole file is read at once into the caller's buffer: a stream
  // buffer would only add a copy and system calls.
  setvbuf(f, nullptr, _IONBF, 0);
  long long size = FileSize(f);
  // The upper limit keeps the stored length positive even when the 32-bit field is read as signed.
  if (size < 0 || size > 0x7FFFFFFF) {
    fclose(f);
    return nullptr;
  }
  memset(info, 0, ARCHIVE_INFO_SIZE);
  PutLittle32(static_cast<char *>(info) + ARCHIVE_INFO_LENGTH, static_cast<uint32_t>(size));
  return f;
}
}  // namespace

extern "C" SCENAC_API void Scenac_SetLogWriter(ScenacLogWriter writer) { g_logWriter = writer; }

extern "C" SCENAC_API void Scenac_SetDebugWriter(ScenacDebugWriter writer) { g_debugWriter = writer; }

// Opening and closing each look up their own pointer when called, so a stream must be closed while
// the pair that opened it is still set.
extern "C" SCENAC_API void Scenac_SetArchive(ScenacArchiveOpen open, ScenacArchiveClose close) {
  g_archiveOpen = open;
  g_archiveClose = close;
}

void Log_Write(int level, const char *message) {
  if (g_logWriter)
    g_logWriter(level, message);
  else
    fprintf(stderr, "scenac log %d: %s", level, message);
}

void out_debug(const char *format, ...) {
  enum { kDebugText = 4096 };
  char text[kDebugText + 1];  // one byte past what is kept, for the cut
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // n is the length the whole text needs, not what was stored: for 5000 bytes it is 5000, while
  // text holds 4096 and a NUL.
  if (n < 0)
    text[0] = '\0';
  else if (n >= kDebugText)  // a shorter text is whole: nothing to cut
    Cp932_CopyCut(text, kDebugText, text);
  if (g_debugWriter)
    g_debugWriter(text);
  else
#ifdef _WIN32
    OutputDebugStringA(text);  // what the engine's debugger shows
#else
    fputs(text, stderr);
#endif
}

FILE *Library_Open2(const char *name, void *info) {
  if (!name) return nullptr;
  return g_archiveOpen ? g_archiveOpen(name, info) : PlainOpen(name, info);
}

int Library_Close(FILE *stream) {
  if (!stream) return 0;
  return g_archiveClose ? g_archiveClose(stream) : fclose(stream);
}

bool Path_FromScenarioName(const char *name, char *out, size_t cap) {
  size_t o = 0;
  for (const char *p = name; *p;) {
    size_t n = Cp932_CharLen(p);
    // The >= keeps a byte for the NUL: with cap 4, three bytes fit and a fourth fails. On failure
    // out is left without a terminator.
    if (o + n >= cap) return false;
#ifndef _WIN32
    // In CP932 the byte 0x5C may also be the second half of a character, as in 83 5C. Requiring n
    // to be 1 leaves such a character whole.
    if (n == 1 && *p == '\\') {
      out[o++] = '/';
      ++p;
      continue;
    }
#endif
    memcpy(out + o, p, n);
    o += n;
    p += n;
  }
  out[o] = '\0';
  return true;
}

#ifndef _WIN32
const ScenacHandle HANDLE_INVALID = -1;

ScenacHandle Handle_OpenRead(const char *name) {
  char path[4096];
  if (!name || !Path_FromScenarioName(name, path, sizeof path)) return HANDLE_INVALID;
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool Handle_Size(ScenacHandle h, uint64_t *size) {
  struct stat st;
  // Pipes, devices and directories have no usable length, so they fail here and *size stays unset.
  if (fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// A count below n means end of file or an error, which the result does not tell apart; Macro_Load
// compares it with the size it expects.
size_t Handle_Read(ScenacHandle h, void *buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(h, static_cast<char *>(buffer) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

size_t Handle_Write(ScenacHandle h, const void *buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = write(h, static_cast<const char *>(buffer) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

bool Handle_Close(ScenacHandle h) { return close(h) == 0; }
#else
const ScenacHandle HANDLE_INVALID = INVALID_HANDLE_VALUE;

namespace {
// ReadFile and WriteFile move at most a DWORD per call.
DWORD Portion(size_t n) { return static_cast<DWORD>(n < 0x40000000u ? n : 0x40000000u); }
}  // namespace

ScenacHandle Handle_OpenRead(const char *name) {
  char path[4096];
  if (!name || !Path_FromScenarioName(name, path, sizeof path)) return HANDLE_INVALID;
  // Sharing for writing lets a script open even while an editor holds it for writing. A failed
  // call returns INVALID_HANDLE_VALUE, which is HANDLE_INVALID.
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Handle_Size(ScenacHandle h, uint64_t *size) {
  LARGE_INTEGER n;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &n) || n.QuadPart < 0) return false;
  *size = static_cast<uint64_t>(n.QuadPart);
  return true;
}

size_t Handle_Read(ScenacHandle h, void *buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    DWORD moved = 0;
    // At end of file ReadFile succeeds with zero bytes moved, so without the second test the loop
    // would never end. A 3 GiB request takes at least three calls of 0x40000000 bytes.
    if (!ReadFile(h, static_cast<char *>(buffer) + done, Portion(n - done), &moved, nullptr) || moved == 0)
      break;
    done += moved;
  }
  return done;
}

size_t Handle_Write(ScenacHandle h, const void *buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    DWORD moved = 0;
    if (!WriteFile(h, static_cast<const char *>(buffer) + done, Portion(n - done), &moved, nullptr) ||
        moved == 0)
      break;
    done += moved;
  }
  return done;
}

bool Handle_Close(ScenacHandle h) { return CloseHandle(h) != 0; }
#endif
