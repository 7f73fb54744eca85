// The camera rig's pose ownership and its Perlin-noise shake.
#include "toolkit/CameraRig.h"

#include <cmath>

#include "platform/core/Serialization.h"
#include "platform/core/Time.h"

using namespace eng;

// Shakes an object by adding smooth noise offsets to its local pose. On LateUpdate the virtual
// camera hands its transform and the frame time to the enabled noise stage beside it; Apply
// advances a phase, samples Perlin for each axis and swaps the previous offset for the new one.
// The offset in force is remembered in mPosOffset and mRotOffset, so the pose set by other code
// can be recovered from the shaken one. Disabling the virtual camera calls Remove, which takes
// that offset off.
CameraNoise* VirtualCamera::Noise() const { return GetComponent<CameraNoise>(); }

void VirtualCamera::LateUpdate() {
    CameraNoise* n = Noise();
    // Skipping a disabled stage also freezes its phase, so the shake later goes on from where it
    // stopped.
    if (n && n->enabled()) n->Apply(*transform(), Time::deltaTime());
}

void VirtualCamera::OnDisable() {
    // Unlike LateUpdate this ignores enabled(), because a stage switched off earlier may still
    // have its last offset on the object.
    if (CameraNoise* n = Noise()) n->Remove(*transform());
}

void VirtualCamera::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "priority", priority, &ctx);
}

namespace {
// The reference permutation of improved noise, repeated.
const int kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask does the repeating: sums of a table value, a cell index and 1 reach 511, and they wrap
// here without a doubled table.
int P(int i) { return kPerm[i & 255]; }
// Slope and curvature are zero at 0 and 1, so neighbouring cells join without a visible kink.
// Fade(0.5) is 0.125 * (0.5 * -12 + 10) = 0.5.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// Dot product of the offset with one of twelve edge directions, picked by the low four bits. For
// 13, u is y and v is z; bit 0 is set and bit 1 is not, so the result is z - y.
double Grad(int hash, double x, double y, double z) {
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}
double Lerp(double t, double a, double b) { return a + t * (b - a); }
}  // namespace

float CameraNoise::Perlin(float xf, float yf, float zf) {
    double x = xf, y = yf, z = zf;
    // Floor, not truncation, keeps the fraction in 0 to 1 for negative input: -0.25 lies in cell
    // -1, which wraps to 255, with fraction 0.75.
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    // Wrap the lattice cell into the permutation's period in 64-bit arithmetic, so huge phases stay defined.
    const int X = static_cast<int>(static_cast<long long>(fx) & 255);
    const int Y = static_cast<int>(static_cast<long long>(fy) & 255);
    const int Z = static_cast<int>(static_cast<long long>(fz) & 255);
    x -= fx;
    y -= fy;
    z -= fz;
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    // Hashes of the cell's corners: A is the X side and B the X + 1 side, the second letter picks
    // Y or Y + 1, and adding 1 at the point of use picks Z + 1.
    const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
    const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;
    const double r =
        Lerp(w,
             Lerp(v, Lerp(u, Grad(P(AA), x, y, z), Grad(P(BA), x - 1, y, z)),
                  Lerp(u, Grad(P(AB), x, y - 1, z), Grad(P(BB), x - 1, y - 1, z))),
             Lerp(v, Lerp(u, Grad(P(AA + 1), x, y, z - 1), Grad(P(BA + 1), x - 1, y, z - 1)),
                  Lerp(u, Grad(P(AB + 1), x, y - 1, z - 1), Grad(P(BB + 1), x - 1, y - 1, z - 1))));
    return static_cast<float>(r);
}

void CameraNoise::Apply(Transform& target, float deltaTime) {
    // With a frame time of 0 the phase stands still, but the offsets are still computed again, so
    // a changed amplitude takes effect.
    if (std::isfinite(deltaTime) && deltaTime > 0 && std::isfinite(frequencyGain))
        mPhase = std::fmod(mPhase + static_cast<double>(deltaTime) * frequency * frequencyGain, 256.0 * 1024.0);
    // A NaN in the pose could not be subtracted again and would stay there, so a gain that is not
    // finite counts as 0.
    const float gain = std::isfinite(amplitudeGain) ? amplitudeGain : 0.0f;
    Vector3 pos, rot;
    // Each axis reads its own line through the noise field, offset by the seed.
    for (int axis = 0; axis < 3; ++axis) {
        const float t = static_cast<float>(mPhase);
        // Different lines keep the axes from moving in step: with seed 0, axis 0 reads at 17.31
        // and 5.13, axis 1 at 34.62 and 10.26.
        const float lineY = 17.31f * (axis + 1) + 3.7f * seed;
        const float lineZ = 5.13f * (axis + 1) + 1.9f * seed;
        pos[axis] = positionAmplitude[axis] * gain * Perlin(t, lineY, lineZ);
        // The phase shift of 101.7 keeps an axis's rotation from copying its position.
        rot[axis] = rotationAmplitude[axis] * gain * Perlin(t + 101.7f, lineY, lineZ);
    }
    // Undo the last offset and apply the new one, so that code moving the object meanwhile is respected.
    target.SetLocalPosition(target.localPosition() - mPosOffset + pos);
    // The offset was multiplied on from the right, so its inverse must go there too; quaternion
    // products depend on order. Normalizing afterwards stops rounding errors from growing over
    // many frames.
    const Quaternion base = target.localRotation() * Quaternion::Inverse(Quaternion::Euler(mRotOffset));
    target.SetLocalRotation((base * Quaternion::Euler(rot)).Normalized());
    mPosOffset = pos;
    mRotOffset = rot;
}

void CameraNoise::Remove(Transform& target) {
    target.SetLocalPosition(target.localPosition() - mPosOffset);
    target.SetLocalRotation((target.localRotation() * Quaternion::Inverse(Quaternion::Euler(mRotOffset))).Normalized());
    // Zeroed so that a second Remove changes nothing and the next Apply has no old offset to undo.
    // The phase is kept.
    mPosOffset = {};
    mRotOffset = {};
}

void CameraNoise::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "amplitudeGain", amplitudeGain, &ctx);
    ReadField(fields, "frequencyGain", frequencyGain, &ctx);
    ReadField(fields, "positionAmplitude", positionAmplitude, &ctx);
    ReadField(fields, "rotationAmplitude", rotationAmplitude, &ctx);
    ReadField(fields, "frequency", frequency, &ctx);
    ReadField(fields, "seed", seed, &ctx);
}

MR_REGISTER_COMPONENT(VirtualCamera)
MR_REGISTER_COMPONENT(CameraNoise)
