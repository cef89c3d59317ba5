#pragma once
// What the handlers of the main window share: the dialogs, the settings store and the folder
// the program runs from (what the lower folders get of it, core/program_context.h), and the
// window-wide pointer. The window owns them; tests make their own with scripted dialogs and a
// settings file in a temporary folder.

#include "mouse_pointer.h"
#include "program_context.h"

struct AppContext : ProgramContext {
    MousePointer& pointer;
};
