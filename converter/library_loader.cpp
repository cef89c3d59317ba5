/*
 * Locates the running executable's folder and loads the document library from it, filling
 * DocumentLibraryApi with the library's entry points. OwnFolder supplies LoadDocumentLibrary's
 * folder; loading succeeds only when the file exists, links, exports every listed function and
 * reports the interface version the converter was built for.
 */
#include "library_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::string OwnFolder()
{
    std::vector<char> buffer(4096);
    // readlink neither ends the text with a null nor reports truncation, so a result that fills
    // the buffer may be cut short; the buffer is doubled and read again.
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            const std::string exe(buffer.data(), static_cast<size_t>(n));
            const size_t slash = exe.rfind('/');
            // "/opt/q/conv" gives "/opt/q"; an executable at the root, "/conv", gives "/" rather
            // than an empty string.
            return slash == std::string::npos ? std::string()
                                              : exe.substr(0, slash == 0 ? 1 : slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

template <typename Function>
bool Resolve(void* handle, const char* name, Function* function, std::string* error)
{
    *function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!*function)
        *error = std::string("it lacks the function ") + name;
    return *function != nullptr;
}

}  // namespace

bool LoadDocumentLibrary(const std::string& folder, DocumentLibraryApi* api, std::string* error)
{
    // The root folder is not doubled: "/" gives "/DocumentLibrary.dll".
    const std::string path = (folder == "/" ? "" : folder) + "/" + kLibraryFileName;
    struct stat st {};
    if (folder.empty() || ::stat(path.c_str(), &st) != 0) {
        *error =
            "the document library \"" + path + "\" is missing; it must lie beside the converter";
        return false;
    }
    // RTLD_NOW binds every symbol at load, so an unresolvable dependency fails here with dlerror's
    // text rather than at a later call; RTLD_LOCAL keeps the library's symbols from resolving
    // later loads.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        *error = "the document library \"" + path +
                 "\" cannot be loaded: " + (why ? why : "unknown reason");
        return false;
    }
    std::string missing;
    // The && chain stops at the first absent function, so the message names only that one.
    const bool ok =
        Resolve(handle, "qm_abi_version", &api->abi_version, &missing) &&
        Resolve(handle, "qm_image_options_init", &api->image_options_init, &missing) &&
        Resolve(handle, "qm_engine_run", &api->engine_run, &missing) &&
        Resolve(handle, "qm_document_open", &api->document_open, &missing) &&
        Resolve(handle, "qm_document_page_count", &api->document_page_count, &missing) &&
        Resolve(handle, "qm_document_save_pages", &api->document_save_pages, &missing) &&
        Resolve(handle, "qm_document_close", &api->document_close, &missing) &&
        Resolve(handle, "qm_engine_holds_document_fonts", &api->engine_holds_document_fonts,
                &missing) &&
        Resolve(handle, "qm_progress", &api->progress, &missing) &&
        Resolve(handle, "qm_abandon", &api->abandon, &missing);
    if (!ok) {
        *error = "the document library \"" + path + "\" is not ours or is damaged: " + missing;
        return false;
    }
    if (api->abi_version() != QM_ABI_VERSION) {
        *error = "the document library \"" + path + "\" has interface version " +
                 std::to_string(api->abi_version()) + ", the converter needs " +
                 std::to_string(QM_ABI_VERSION);
        return false;
    }
    return true;
}
