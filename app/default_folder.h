#pragma once
// The output folder a first start offers.

#include <QString>

// The desktop folder of the user's desktop settings (XDG_DESKTOP_DIR of user-dirs.dirs, else
// ~/Desktop) when it exists, else the home folder; followed by "/". A folder that does not
// exist would make the first run fail with "Folder does not exist".
QString DefaultOutputFolder();
