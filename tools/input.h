// Script and macro file bytes, checked whole before the library sees them.
// A file is taken in one encoding only when all of it is valid in that
// encoding; whatever cannot be read exactly is a fault with its place, and
// every fault of a file is found in one pass (up to kMaxInputFaults).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "encoding.h"

namespace tool {

struct InputFault {
  int line = 0;         // 1-based
  int column = 0;       // 1-based, in characters of the file's encoding
  std::string message;  // UTF-8
};

struct InputText {
  std::string text;                    // CP932, as the library is to read it
  Encoding encoding = Encoding::SJIS;  // how the file was read
  const char *form = "";               // a note on the form, such as "UTF-16LE", or ""
  std::vector<InputFault> faults;      // in file order
  size_t moreFaults = 0;               // found beyond those listed
  bool ok() const { return faults.empty(); }
};

enum { kMaxInputFaults = 20 };

// The bytes of a script or macro file, read in the requested encoding
// (AUTO: UTF-8 when all of it is valid UTF-8 with a byte of 0x80 or more,
// else Shift_JIS when all of it is valid CP932). A UTF-8 byte-order mark is
// dropped; UTF-16 (marked, or recognised by its NUL bytes) is converted
// under AUTO and refused otherwise.
InputText CheckInput(const std::string &bytes, Encoding requested);
// The same, taking the bytes over where they are the text as they are.
InputText CheckInput(std::string &&bytes, Encoding requested);

}  // namespace tool
