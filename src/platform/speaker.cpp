// The PC speaker: the tone log, and a square wave through SDL audio when a device is open.
#include "platform/speaker.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ticks.h"

namespace {

constexpr int AUDIO_RATE = 44100;
constexpr int16_t AUDIO_LEVEL = 2500; // a modest volume: the speaker was never loud

struct SpeakerState {
    ToneRecord log[TONE_LOG_SIZE];
    int first; // oldest entry
    int count;
    bool sounding;
    std::atomic<int> hz{0}; // read by the audio callback
    SDL_AudioDeviceID device;
    bool audio_wanted;     // tones may sound (window runs): the audio comes up with a tone
    bool audio_inited;     // the audio subsystem is up, from a tone until a while of silence
    uint32_t silent_since; // SDL_GetTicks() when the last tone ended
    double phase;          // audio thread only
};

SpeakerState speaker;

void OpenDevice();
void CloseAudio();

// Runs step with the process's standard error on /dev/null. On a machine without sound the
// libraries under SDL's audio (ALSA, JACK) print their own complaints there; the program's
// answer to no sound is to stay silent, so they do not reach the console.
template <class Step> void WithoutLibraryMessages(Step step) {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    bool moved = saved >= 0 && null >= 0 && dup2(null, STDERR_FILENO) >= 0;
    step();
    std::fflush(stderr);
    if (moved) dup2(saved, STDERR_FILENO);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
}

ToneRecord& Last() {
    return speaker.log[(speaker.first + speaker.count - 1) % TONE_LOG_SIZE];
}

void EndTone() {
    if (!speaker.sounding) return;
    uint32_t now = TickCount();
    Last().ended = now;
    speaker.sounding = false;
}

void AudioCallback(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int n = len / int(sizeof(int16_t));
    int hz = speaker.hz.load(std::memory_order_relaxed);
    if (hz <= 0 || hz >= AUDIO_RATE / 2) {
        for (int i = 0; i < n; i++)
            out[i] = 0;
        return;
    }
    double step = double(hz) / AUDIO_RATE;
    for (int i = 0; i < n; i++) {
        out[i] = speaker.phase < 0.5 ? AUDIO_LEVEL : int16_t(-AUDIO_LEVEL);
        speaker.phase += step;
        if (speaker.phase >= 1.0) speaker.phase -= 1.0;
    }
}

} // namespace

void Sound(int hz) {
    if (hz <= 0) {
        NoSound();
        return;
    }
    EndTone();
    if (speaker.count == TONE_LOG_SIZE) {
        speaker.first = (speaker.first + 1) % TONE_LOG_SIZE;
        speaker.count--;
    }
    speaker.count++;
    Last() = ToneRecord{hz, TickCount(), 0};
    speaker.sounding = true;
    speaker.hz.store(hz, std::memory_order_relaxed);
    if (speaker.audio_wanted && !speaker.device) OpenDevice();
    if (speaker.device) SDL_PauseAudioDevice(speaker.device, 0);
}

void NoSound() {
    EndTone();
    speaker.hz.store(0, std::memory_order_relaxed);
    if (speaker.device) SDL_PauseAudioDevice(speaker.device, 1);
    speaker.silent_since = SDL_GetTicks();
}

// A paused device still runs its thread, and the audio subsystem its hot-plug watch (which
// wakes ten times a second); after a second of silence both go, and the next tone brings them
// back. The second keeps a run of tones (a click and its button's answer) on one device.
constexpr uint32_t CLOSE_AFTER_MS = 1000;

void SpeakerIdle() {
    if (speaker.device && !speaker.sounding &&
        SDL_GetTicks() - speaker.silent_since > CLOSE_AFTER_MS)
        CloseAudio();
}

int SpeakerNextDeadlineMs() {
    if (!speaker.device || speaker.sounding) return -1;
    uint32_t quiet = SDL_GetTicks() - speaker.silent_since;
    return quiet > CLOSE_AFTER_MS ? 0 : int(CLOSE_AFTER_MS - quiet) + 1;
}

bool SpeakerAudioUp() {
    return speaker.audio_inited;
}

int ToneLogCount() {
    return speaker.count;
}

const ToneRecord& ToneLogEntry(int i) {
    static const ToneRecord none{0, 0, 0};
    if (i < 0 || i >= speaker.count) return none;
    return speaker.log[(speaker.first + i) % TONE_LOG_SIZE];
}

void ToneLogClear() {
    speaker.first = 0;
    speaker.count = 0;
    speaker.sounding = false;
}

void SpeakerOpenAudio() {
    speaker.audio_wanted = true;
}

namespace {

// The audio subsystem and a device for the tones. Where there is none (no sound system, no
// device), tones go to the log only, and the rest of the run asks no more.
void OpenDevice() {
    if (!speaker.audio_inited) {
        int status = 0;
        WithoutLibraryMessages([&] { status = SDL_InitSubSystem(SDL_INIT_AUDIO); });
        if (status != 0) {
            speaker.audio_wanted = false;
            return;
        }
        speaker.audio_inited = true;
    }
    SDL_AudioSpec want{};
    want.freq = AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    WithoutLibraryMessages(
        [&] { speaker.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
    if (!speaker.device) { // no device after all
        CloseAudio();
        speaker.audio_wanted = false;
    }
}

void CloseAudio() {
    if (speaker.device) SDL_CloseAudioDevice(speaker.device);
    speaker.device = 0;
    if (speaker.audio_inited) WithoutLibraryMessages([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
    speaker.audio_inited = false;
}

} // namespace

void SpeakerCloseAudio() {
    CloseAudio();
    speaker.audio_wanted = false;
}
