// The sound cues: flat, placed or ducking, all by key through the key-based front.
#include "framework/SoundCues.h"

#include "framework/SampleSound2D.h"
#include "framework/Sound2D.h"
#include "framework/Sound2DKey2AudioProxy.h"
#include "platform/audio/AudioClip.h"

using namespace eng;

// Plays the game's sound cues by key, passing them on to SampleSound2D. Each cue first asks Ready
// and returns silently without the resolvers or the 2D player, so callers need no check.
bool SoundCues::Ready() {
    return SampleSound2D::OnKey2Audio && SampleSound2D::OnKey2AudioNoParam && Sound2D::_instance.Alive();
}

void SoundCues::StartMusic() {
    if (!Ready()) return;
    SampleSound2D::PlayBackground(kMusic, kMusicFadeIn);
}

void SoundCues::Play(const std::string& key) {
    if (!Ready()) return;
    SampleSound2D::PlayEffect(key);
}

void SoundCues::PlayAt(const std::string& key, Vector3 where, bool own) {
    if (!Ready()) return;
    if (own) SampleSound2D::PlayEffect(key);
    else SampleSound2D::Play3DEffect(where, key, kOthersMinDistance, kOthersVolume);
}

void SoundCues::DuckMusicFor(const std::string& key, float level) {
    if (!Ready() || !Sound2DKey2AudioProxy::HasRecord(key)) return;
    std::string clipResName;
    bool loop = false;
    float delay = 0.0f, volume = 1.0f;
    // Calls the resolver directly, since only the clip name and delay are needed here and nothing
    // is played.
    SampleSound2D::OnKey2Audio(key, clipResName, loop, delay, volume);
    auto clip = Sound2D::LoadClip(clipResName);
    if (!clip) return;
    // Delay and length both count: 0.5 s plus a 2 s clip holds the music down for 2.5 s.
    Sound2D::DuckBackground(level, delay + clip->length());
}
