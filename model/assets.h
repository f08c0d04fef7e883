// How a script's asset names find files, as the engine looks them up:
// relative to the asset folders, "\" or "/" between folders, letters in
// any case, and an extension from the kind's list when the name has none
// that matches.
#pragma once
#include <string>
#include <vector>

#include "model.h"

namespace model {

// The kinds whose names are files (music is a number, tables and the rest
// are not files the check can know).
bool IsFileAsset(AssetKind kind);
bool IsFileAssetKind(const std::string &name);  // by ToString's name
// Tried in order for a name that is not found as written:
// pictures, backgrounds, faces, windows and objects .bmp .png .jpg;
// sound effects and voices .wav .ogg.
std::vector<std::string> DefaultExtensions(AssetKind kind);

// The folder parts of an asset name ("." and empty parts dropped). false
// when the name would leave the asset folders: a ".." part, a leading
// separator, or a drive ("C:").
bool AssetParts(const std::string &name, std::vector<std::string> *parts);
// The form names and files are compared in: ASCII letters in lower case.
std::string FoldAssetName(const std::string &utf8);

}  // namespace model
