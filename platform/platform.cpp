#include "platform/platform.h"

namespace hs {

namespace {
Platform* g_active = nullptr;
}

Platform& Sys() { return g_active ? *g_active : SystemPlatform(); }

Platform* SetPlatform(Platform* p) {
    Platform* previous = g_active;
    g_active = p;
    return previous;
}

}  // namespace hs
