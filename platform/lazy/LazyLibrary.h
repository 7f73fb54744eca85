// Libraries opened on first use: the window, drawing, sound and network stacks are not linked into the
// executables but reached through generated stand-ins (cmake/lazy_stubs.py), so a headless run never maps
// them. A stand-in's first call opens its library by soname; code that has a failure path of its own asks
// for the library first with Load, so a missing library ends in that path instead of a stop.
#pragma once

namespace eng::LazyLibrary {

/// Opens the library `soname` (once per process) and checks that it has `function`. True when both are
/// there, or when `soname` is null (the library is linked directly). False after one error line naming
/// the library and the function; a library that could not be opened is not tried again.
bool Load(const char* soname, const char* function);

}  // namespace eng::LazyLibrary

// The sonames of the deferred libraries, as the build found them; null when a library is linked directly.
#ifndef MR_LAZY_SDL2
#define MR_LAZY_SDL2 nullptr
#endif
#ifndef MR_LAZY_SDL2_TTF
#define MR_LAZY_SDL2_TTF nullptr
#endif
#ifndef MR_LAZY_EGL
#define MR_LAZY_EGL nullptr
#endif
#ifndef MR_LAZY_OPENGL
#define MR_LAZY_OPENGL nullptr
#endif
#ifndef MR_LAZY_OPENAL
#define MR_LAZY_OPENAL nullptr
#endif
#ifndef MR_LAZY_SNDFILE
#define MR_LAZY_SNDFILE nullptr
#endif
#ifndef MR_LAZY_CURL
#define MR_LAZY_CURL nullptr
#endif
