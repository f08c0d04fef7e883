/*
 * Tells file assets from other kinds and prepares their names for lookup: the extensions to try,
 * the folder parts and the form to compare.
 */
#include "model/assets.h"

namespace model {

bool IsFileAsset(AssetKind kind) {
  switch (kind) {
    case AssetKind::Picture:
    case AssetKind::Background:
    case AssetKind::Face:
    case AssetKind::SoundEffect:
    case AssetKind::Voice:
    case AssetKind::Window:
    case AssetKind::Object:
      return true;
    default:
      return false;
  }
}

bool IsFileAssetKind(const std::string &name) {
  for (int k = 0; k <= static_cast<int>(AssetKind::Other); ++k)
    if (name == ToString(static_cast<AssetKind>(k))) return IsFileAsset(static_cast<AssetKind>(k));
  return false;
}

std::vector<std::string> DefaultExtensions(AssetKind kind) {
  if (kind == AssetKind::SoundEffect || kind == AssetKind::Voice) return {".wav", ".ogg"};
  return {".bmp", ".png", ".jpg"};
}

bool AssetParts(const std::string &name, std::vector<std::string> *parts) {
  parts->clear();
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string part;
  // Runs one step past the end so that the last part is closed like the others: "bg/./a.bmp" gives
  // "bg" and "a.bmp". A ".." returns false with the parts before it still in the list.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '\\' && name[i] != '/') {
      part += name[i];
      continue;
    }
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts->push_back(part);
    part.clear();
  }
  return !parts->empty();
}

std::string FoldAssetName(const std::string &utf8) {
  std::string out = utf8;
  // Bytes of 0x80 and above are left alone, so multi-byte UTF-8 characters stay whole.
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace model
