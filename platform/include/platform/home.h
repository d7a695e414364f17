#pragma once
// The user's home folder, for the folders kept in it (the registry's store,
// the editor's data folder) when no XDG variable names them. Linux only.
#include "platform/api.h"

#include <string>

namespace platform {

// HOME when it names a folder that is there (absolute, not "/"); else the
// home folder the password database gives the user, on the same terms;
// else empty: the caller must not make one up ("/", a folder chain
// somewhere). So an unset HOME, HOME=/ or HOME=/nonexistent/x fall back to
// the user's own home folder, and a user without one (the system's
// "nobody", whose home is /nonexistent) has none.
KPLATFORM_API std::string HomeFolder();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// HomeFolder() + "/.local/share"; empty when there is no home folder.
KPLATFORM_API std::string DataFolder();

} // namespace platform
