#pragma once
// The pages of the TIFFs as the user chose them in the window: colour, grey, black and white or
// fax, and the resolution. Kept in the settings "ColorMode", "Resolution" and "Fax" (and how
// black and white comes to one bit a pixel in "BlackAndWhite", which only the settings file
// sets), and passed to every conversion of a run.

#include "page_options.h"

#include <vector>

class Settings;

struct ColourChoice {
    const char* label;
    const char* color;  // the setting "ColorMode"
    const char* fax;    // the setting "Fax": "" for none
};
struct ResolutionChoice {
    const char* label;
    const char* resolution;  // the setting "Resolution"
};

// The entries the window offers, in order.
const std::vector<ColourChoice>& ColourChoices();
const std::vector<ResolutionChoice>& ResolutionChoices();

// The choices stored in the settings, colour and resolution always set. A stored value the
// converter would refuse is replaced by its default; a fax output is black and white, at
// 204x196 unless 204x98 was chosen.
PageOptions ReadPageOptions(const Settings& settings);
