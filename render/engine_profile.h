#pragma once
// The engine's user profile: kept in a per-user cache folder between runs, because a fresh
// profile costs most of a second per document.
#include <string>

namespace qm {

// "$XDG_CACHE_HOME/quillmark-converter", else "$HOME/.cache/quillmark-converter"; empty when
// neither variable is usable.
std::string CacheRoot();

// The profile settings: first start done (so no first-start work), no lock files beside the
// user's documents, macros and external links off, the on-screen marks that print output does
// not show switched off, no auto-save or recovery files.
std::string ProfileSettingsXml(const std::string& office_version);

// Writes "<profile>/user/registrymodifications.xcu" unless an earlier run wrote the same
// settings (a stamp file remembers) and the engine will still read every one of them from the
// file with our value; a profile that fails that check is built afresh. Throws Failure on
// error.
void PrepareProfile(const std::string& profile_dir, const std::string& office_version);

struct ProfileChoice {
    std::string dir;      // the profile folder to hand to the engine
    bool cached = false;  // false: a private one inside the caller's temporary folder
};

// How many engines of one user can each have a cached profile at the same time.
inline constexpr int kCachedProfileSlots = 32;

// The first cached profile under cache_root that this process can lock; otherwise (all are
// held by other engines, or the cache is unusable) a fresh profile below private_temp. The
// lock is held until the process ends.
ProfileChoice ChooseProfile(const std::string& cache_root, const std::string& private_temp,
                            const std::string& office_version);

}  // namespace qm
