// The DLL's entry point. Only process attach does anything; thread
// notifications are switched off, and nothing needs releasing at detach
// beyond the static objects.
#include <windows.h>

#include "platform/process_attach.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
        try {
            hs::OnProcessAttach(reinterpret_cast<hs::ModuleHandle>(module));
        } catch (...) {
            // The library stays loaded; exports work with the defaults.
        }
    }
    return TRUE;
}
