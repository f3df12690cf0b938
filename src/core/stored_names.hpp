#pragma once
// Names that data already on users' disks depends on. The product was renamed; these kept the
// former name because changing one would lose the user's data or refuse their files: the
// database file is found by its name, the data folder of earlier versions is moved into place
// by its name, and a portable document is recognised by its format tag (documents exported by
// earlier versions carry it). Never change them; a test pins their values.

#include <string_view>

namespace hb {

// The database file inside the data folder.
inline constexpr const char* kDatabaseName = "tockly.sqlite";
// The data folder of earlier versions, moved to the current one once at start.
inline constexpr const char* kFormerDataFolder = "TocklyTracker";
// The "format" of a portable document; a document with another one is refused.
inline constexpr std::string_view kPortableFormat = "tockly-tracker";

}  // namespace hb
