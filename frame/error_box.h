#pragma once

namespace hs {

constexpr const char* kErrorCaption = "Velmora HScore error";
constexpr const char* kMissingSettingsMessage = "Can't open config - missed \"hscoredll.ini\" file";
constexpr const char* kMissingGlobalConfigMessage = "Can't open GlobalConfig - missed resource file";
constexpr const char* kBrokenResourcesMessage = "Broken dll - can't load resources";

// The modal error box with the library's caption; waits for the user.
void ShowErrorBox(const char* text);

}  // namespace hs
