#pragma once
// The pages of the TIFFs as the user chose them in the window: colour, grey, black and white or
// fax, and the resolution. Kept in the settings "ColorMode", "Resolution" and "Fax" (and how
// black and white comes to one bit a pixel in "BlackAndWhite", which only the settings file
// sets), and passed to every conversion of a run.

#include "run.h"

#include <QString>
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

// The choices stored in the settings as a worker takes them. A stored value the converter
// would refuse is replaced by its default; a fax output is black and white, at 204x196 unless
// 204x98 was chosen.
OutputChoices ReadOutputChoices(const Settings& settings);

// "204x196" for 204 x 196, "300" for 300 x 300.
QString ResolutionText(int xDpi, int yDpi);
