// The factory of the build's facade implementation.
#include "services/ZebApplicationImp.h"

using namespace eng;

const char* ZebFacadeName(ZebFacadeKind kind) {
    switch (kind) {
        case ZebFacadeKind::Standalone: return "standalone";
        case ZebFacadeKind::Android: return "android";
        case ZebFacadeKind::AndroidPell: return "android_pell";
    }
    // Reached only by a value outside the enum; the name then agrees with the standalone fallback
    // in CreateZebApplication.
    return "standalone";
}

ZebApplication* CreateZebApplication(GameObject* host) {
    if (!host) host = GameObject::Create("");
    return host->AddComponent<ZebApplicationImp>();
}

ZebApplication* CreateZebApplication(ZebFacadeKind kind, GameObject* host) {
    // The build's own kind gets ZebApplicationImp; other kinds get their plain class. A null host
    // passes through, since that overload creates one itself.
    if (kind == kZebBuildFacade) return CreateZebApplication(host);
    if (!host) host = GameObject::Create("");
    switch (kind) {
        case ZebFacadeKind::Android: return host->AddComponent<ZebApplicationAndroidImp>();
        case ZebFacadeKind::AndroidPell: return host->AddComponent<ZebApplicationPellAndroidImp>();
        // Leaves the switch for the shared standalone return.
        case ZebFacadeKind::Standalone: break;
    }
    return host->AddComponent<ZebApplicationStandaloneImp>();
}
