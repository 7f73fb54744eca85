// libFuzzer target: arbitrary text through the OBJ model reader; an accepted mesh has every index in range
// and one normal per vertex.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    eng::MeshData mesh;
    std::string error;
    if (!eng::Meshes::ParseObj(text, mesh, &error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (mesh.indices.size() % 3 != 0) __builtin_trap();
    for (auto i : mesh.indices)
        if (i >= mesh.positions.size()) __builtin_trap();
    if (!mesh.normals.empty() && mesh.normals.size() != mesh.positions.size()) __builtin_trap();
    return 0;
}
