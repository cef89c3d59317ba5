#pragma once
// The font configuration the engine starts with: the system's, plus installed fonts that sit
// outside the folders the system configuration names.
#include <string>

namespace qm {

// The text of a fontconfig file that includes `base` (the caller's own FONTCONFIG_FILE, or the
// system's) and adds the stand-in fonts kept in other packages' folders.
std::string FontConfigText(const std::string& base);

// Writes that file into `folder` and points FONTCONFIG_FILE at it, before the engine starts.
// On failure the engine keeps the system configuration: the stand-ins are then missing and
// their documents lay out with wider fallback faces, which is no reason to refuse them.
void UseEngineFontConfig(const std::string& folder);

}  // namespace qm
