// Process attach on Linux: a constructor that runs when the dynamic loader
// maps the library, before any export can be called.
#include <dlfcn.h>

#include "platform/process_attach.h"

namespace {

__attribute__((constructor)) void AttachLibrary() {
    try {
        // The module handle is the library's load address.
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&AttachLibrary), &info)) return;
        hs::OnProcessAttach(static_cast<hs::ModuleHandle>(info.dli_fbase));
    } catch (...) {
        // Nothing may escape into the loader; the library stays without settings.
    }
}

}  // namespace
