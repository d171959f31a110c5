// The XDG base directories that stand in for the Windows application-data
// folders and the registry hives. Each is an absolute path without a
// trailing separator requirement, or empty when it cannot be known (no
// usable variable and no $HOME).
#pragma once

#include <string>

namespace hs::posix {

// $XDG_DATA_HOME, by default $HOME/.local/share.
std::string XdgDataHome();
// $XDG_CONFIG_HOME, by default $HOME/.config.
std::string XdgConfigHome();
// The first folder of $XDG_CONFIG_DIRS, by default /etc/xdg.
std::string XdgFirstConfigDir();

}  // namespace hs::posix
