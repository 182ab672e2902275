// The speaker's audio: up only from a tone until a while of silence.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>

#include "platform/speaker.h"

namespace {

// SDL's dummy audio driver stands for a sound card: a device opens and its thread runs.
class SpeakerAudioTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override {
        SpeakerCloseAudio();
        unsetenv("SDL_AUDIODRIVER");
    }
};

TEST_F(SpeakerAudioTest, AudioComesUpWithATone) {
    SpeakerOpenAudio();
    // Allowed, but nothing sounds yet: no subsystem, no hot-plug watch.
    EXPECT_FALSE(SpeakerAudioUp());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    Sound(440);
    EXPECT_TRUE(SpeakerAudioUp());
    NoSound();
    // Silence does not take it down at once: a run of tones keeps one device.
    EXPECT_TRUE(SpeakerAudioUp());
    EXPECT_GE(SpeakerNextDeadlineMs(), 0);
    SpeakerCloseAudio();
    EXPECT_FALSE(SpeakerAudioUp());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SpeakerAudioTest, WithoutPermissionTonesOnlyGoToTheLog) {
    ToneLogClear();
    Sound(440);
    NoSound();
    EXPECT_FALSE(SpeakerAudioUp());
    ASSERT_EQ(ToneLogCount(), 1);
    EXPECT_EQ(ToneLogEntry(0).hz, 440);
}

} // namespace
