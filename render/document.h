#pragma once
// One document open in the engine, and its pages painted into a TIFF.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "page_geometry.h"

struct qm_document {
    std::unique_ptr<lok::Document> doc;
    std::string path;
    std::vector<qm::PageRect> pages;
    bool first_in_engine = false;   // the engine's first document: its colours are the reference
    size_t authors_after_load = 0;  // the engine's author table's length once it was loaded
};

namespace qm {

// Throws Failure: QM_CANNOT_OPEN (with the reason), QM_PASSWORD_PROTECTED, QM_RENDER_FAILED.
std::unique_ptr<qm_document> OpenDocument(const std::string& path);

// Throws Failure: QM_BAD_ARGUMENT, QM_CANNOT_WRITE, QM_RENDER_FAILED.
void SavePages(qm_document& document, int first, int count, const std::string& tiff_path,
               const qm_image_options& options);

// Checks the input before the engine sees it, so the common failures get plain reasons.
// Throws Failure(QM_CANNOT_OPEN).
void CheckReadableFile(const std::string& path);

// Throws Failure(QM_BAD_ARGUMENT) for resolutions outside 50..600 dpi or unknown colour modes.
void CheckImageOptions(const qm_image_options& options);

}  // namespace qm
