#include "frame/library_module.h"

#include <atomic>

#include "frame/resource_store.h"
#include "frame/settings.h"

namespace hs {

namespace {
ModuleHandle g_module = nullptr;
char g_folder[kMaxPath] = {};
// Set by process attach, cleared by the first CompleteStartUp.
std::atomic<bool> g_startUpOwed{false};

// Cuts a full path at its last separator, scanning back to (but not
// including) the first character; a path without one stays whole.
void CutToFolder(char* path) {
    std::size_t length = 0;
    while (path[length]) ++length;
    for (std::size_t i = length; i-- > 1;) {
        if (path[i] == '\\' || path[i] == '/') {
            path[i] = '\0';
            return;
        }
    }
}
}  // namespace

ModuleHandle LibraryModule() { return g_module; }
const char* ModuleFolder() { return g_folder; }

void OnProcessAttach(ModuleHandle module) {
    g_module = module;
    if (Sys().ModulePath(module, g_folder, sizeof g_folder))
        CutToFolder(g_folder);
    else
        g_folder[0] = '\0';  // a path that does not fit counts as unknown
    TemplateResources().Bind(module);
    ConfigResources().Bind(module);
    ReadSettings();
    g_startUpOwed.store(true);
}

void CompleteStartUp() {
    // Cleared before the work, so that an export called while the error box
    // waits for the user (the game's window procedure runs meanwhile) neither
    // shows a second box nor waits for the first.
    if (g_startUpOwed.exchange(false)) CompleteSettings();
}

}  // namespace hs
