// The conversions of Converter through iconv(3).
#include <iconv.h>

#include <cerrno>

#include "encoding.h"

namespace tool {

Converter::Converter(const char *to, const char *from) : state_(nullptr) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1, not null; leaving state_ null then makes ok() false and
  // keeps the destructor from closing a bad handle.
  if (cd != reinterpret_cast<iconv_t>(-1)) state_ = cd;
}

Converter::~Converter() {
  if (ok()) iconv_close(static_cast<iconv_t>(state_));
}

size_t Converter::Run(const std::string &in, size_t from, size_t to, std::string *out) {
  char *src = const_cast<char *>(in.data()) + from;
  size_t left = to - from;
  char buffer[4096];
  iconv(static_cast<iconv_t>(state_), nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  while (left > 0) {
    char *dst = buffer;
    size_t room = sizeof buffer;
    size_t r = iconv(static_cast<iconv_t>(state_), &src, &left, &dst, &room);
    // Appended before the error check, so characters converted ahead of a stop are kept.
    out->append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only means the buffer is full, so the loop goes on from the advanced src.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) break;
  }
  return to - from - left;
}

}  // namespace tool
