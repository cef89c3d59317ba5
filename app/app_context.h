#pragma once
// What the handlers of the main window share: the dialogs, the settings store, the folder
// the program runs from, and the window-wide pointer. The window owns them; tests make their
// own with scripted dialogs and a settings file in a temporary folder.

#include "mouse_pointer.h"
#include "prompts.h"
#include "settings.h"

#include <QString>

struct AppContext {
    Prompts& prompts;
    Settings& settings;
    QString programFolder;  // without trailing separator
    MousePointer& pointer;
};
