#pragma once
// What every part of the program below the window may use of it: the dialogs, the settings
// store and the folder the program runs from.

#include "prompts.h"
#include "settings.h"

#include <QString>

struct ProgramContext {
    Prompts& prompts;
    Settings& settings;
    QString programFolder;  // without trailing separator
};
