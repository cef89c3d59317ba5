#pragma once
// Finds DocumentLibrary.dll beside the converter and resolves its functions. Only that file is
// ever loaded: the path is absolute, built from the converter's own location, never searched.
#include <string>

#include "document_library.h"

struct DocumentLibraryApi {
    int (*abi_version)(void) = nullptr;
    void (*image_options_init)(qm_image_options*) = nullptr;
    int (*engine_run)(qm_job, void*, qm_result*) = nullptr;
    int (*document_open)(const char*, qm_document**, qm_result*) = nullptr;
    int (*document_page_count)(const qm_document*) = nullptr;
    int (*document_save_pages)(qm_document*, int, int, const char*, const qm_image_options*,
                               qm_result*) = nullptr;
    void (*document_close)(qm_document*) = nullptr;
    int (*engine_holds_document_fonts)(void) = nullptr;
    unsigned long long (*progress)(void) = nullptr;
    void (*abandon)(void) = nullptr;
};

inline constexpr const char* kLibraryFileName = "DocumentLibrary.dll";

// The folder holding the running executable, from /proc/self/exe; empty on failure.
std::string OwnFolder();

// Loads folder + "/DocumentLibrary.dll". Returns false with *error saying what is wrong
// (missing, not loadable, a function missing, another interface version).
bool LoadDocumentLibrary(const std::string& folder, DocumentLibraryApi* api, std::string* error);
