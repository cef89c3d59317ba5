/* An engine installation whose engine aborts as it starts, as LibreOffice does on some damaged
 * files: for the converter's report of an engine that ended its process. */
#include <stdlib.h>

__attribute__((visibility("default"))) void* libreofficekit_hook_2(const char* install_path,
                                                                   const char* user_profile)
{
    (void)install_path;
    (void)user_profile;
    abort();
}

__attribute__((visibility("default"))) void* libreofficekit_hook(const char* install_path)
{
    return libreofficekit_hook_2(install_path, 0);
}
