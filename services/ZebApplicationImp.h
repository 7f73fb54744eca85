// The facade implementation this build uses (CMake cache variable MR_FACADE), and a factory for it.
#pragma once

#include <string>

#include "platform/core/GameObject.h"
#include "services/ZebApplication.h"
#include "services/ZebApplicationAndroidImp.h"
#include "services/ZebApplicationPellAndroidImp.h"
#include "services/ZebApplicationStandaloneImp.h"

/// The three implementations, by the MR_FACADE values that select them.
enum class ZebFacadeKind { Standalone, Android, AndroidPell };

#if defined(MR_FACADE_ANDROID_PELL)
using ZebApplicationImpBase = ZebApplicationPellAndroidImp;
inline constexpr ZebFacadeKind kZebBuildFacade = ZebFacadeKind::AndroidPell;
#elif defined(MR_FACADE_ANDROID)
using ZebApplicationImpBase = ZebApplicationAndroidImp;
inline constexpr ZebFacadeKind kZebBuildFacade = ZebFacadeKind::Android;
#else
using ZebApplicationImpBase = ZebApplicationStandaloneImp;
inline constexpr ZebFacadeKind kZebBuildFacade = ZebFacadeKind::Standalone;
#endif

/// The build's implementation; adds nothing. The application class derives from it and extends Awake;
/// an override of Awake, Start or Update must call the inherited one (the standalone Update is F5).
class ZebApplicationImp : public ZebApplicationImpBase {};

/// The implementation named by `kind` ("standalone", "android", "android_pell").
const char* ZebFacadeName(ZebFacadeKind kind);

/// Creates the facade: adds the build's implementation (or the one of `kind`) to `host`, or to a new
/// unnamed object when `host` is null. Its creation step runs at once when the object is active, so the
/// object is then named "__zebapplication__" and survives scene changes.
ZebApplication* CreateZebApplication(eng::GameObject* host = nullptr);
ZebApplication* CreateZebApplication(ZebFacadeKind kind, eng::GameObject* host = nullptr);
