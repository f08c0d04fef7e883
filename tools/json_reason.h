// Why a JSON text (a project file, a flag file) could not be read, in the
// tool's language rather than the parser's English.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace tool {

// The kind of fault the parser met, as a writer would put it; the caller
// gives the place (from the exception's byte) beside it.
std::string JsonParseReason(const nlohmann::json::parse_error &e);

}  // namespace tool
