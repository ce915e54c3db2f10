/*
 * Makes Ogg Vorbis sine tones at run time and checks what AudioDecoder gives back for them. The
 * tone table feeds the in-memory test in full and lends its stereo entry to the file test. Because
 * Vorbis is lossy, format and length are compared closely while loudness is judged by peak and RMS
 * within a margin. Cut or altered streams must come back as errors that mention the format.
 */
#include "platform/media/AudioDecoder.h"

#include "tests/platform/media/MediaFixtures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using media::AudioClip;
using media::AudioDecoder;
using media::test::Bytes;
using media::test::EncodeVorbisSine;

struct ToneCase {
    const char* name;
    int sampleRate;
    int frames;
    std::vector<float> amplitudes;
};

// DecodesFromAFile takes entry 1 and expects two channels, so the stereo tone has to stay in
// second place; new tones can go at the end.
const std::vector<ToneCase>& ToneCases() {
    static const std::vector<ToneCase> cases = {
        {"mono 44.1 kHz, half a second", 44100, 22050, {0.5f}},
        {"stereo 22.05 kHz, quieter right channel", 22050, 5513, {0.6f, 0.2f}},
        {"mono 48 kHz, one second", 48000, 48000, {0.8f}},
    };
    return cases;
}

// Peak and RMS of one channel over the middle half, away from the encoder's edge effects.
std::pair<float, double> Level(const AudioClip& clip, int channel) {
    // For 22050 frames this measures frames 5512 up to, but not including, 16537. A clip of fewer
    // than two frames would leave the range empty and make the RMS 0/0.
    const std::size_t begin = clip.FrameCount() / 4;
    const std::size_t end = clip.FrameCount() * 3 / 4;
    float peak = 0;
    double sum = 0;
    for (std::size_t f = begin; f < end; ++f) {
        const float s = clip.Sample(f, channel);
        peak = std::max(peak, std::abs(s));
        sum += static_cast<double>(s) * s;
    }
    return {peak, std::sqrt(sum / static_cast<double>(end - begin))};
}

TEST(AudioDecoderTest, DecodesSineTones) {
    for (const auto& c : ToneCases()) {
        const Bytes ogg = EncodeVorbisSine(c.sampleRate, c.frames, 440.0, c.amplitudes);
        EXPECT_TRUE(AudioDecoder::LooksLikeOgg(ogg)) << c.name;
        auto clip = AudioDecoder::DecodeOggVorbis(ogg);
        ASSERT_TRUE(clip) << c.name << ": " << clip.Error();
        EXPECT_EQ(clip->channels, static_cast<int>(c.amplitudes.size())) << c.name;
        EXPECT_EQ(clip->sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(clip->FrameCount(), static_cast<std::size_t>(c.frames)) << c.name;
        EXPECT_NEAR(clip->Duration(), static_cast<double>(c.frames) / c.sampleRate, 1e-9) << c.name;
        for (int channel = 0; channel < clip->channels; ++channel) {
            // Unequal amplitudes in the stereo tone make swapped channels show up: 0.6 and 0.2 lie
            // far outside each other's margin.
            const float amplitude = c.amplitudes[static_cast<std::size_t>(channel)];
            const auto [peak, rms] = Level(*clip, channel);
            EXPECT_NEAR(peak, amplitude, 0.05 * amplitude + 0.01)
                << c.name << ", channel " << channel;
            // A sine's RMS is its peak over the square root of two, so 0.5 should give about
            // 0.354, within 0.025.
            EXPECT_NEAR(rms, amplitude / std::sqrt(2.0), 0.05 * amplitude)
                << c.name << ", channel " << channel;
        }
    }
}

Bytes Cut(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

TEST(AudioDecoderTest, BadDataIsAnError) {
    const Bytes ogg = EncodeVorbisSine(22050, 11025, 440.0, {0.5f});
    Bytes damaged = ogg;
    // Ogg pages carry a checksum, which lets a decoder notice a single altered byte; XOR with a
    // non-zero value is sure to alter it.
    damaged[damaged.size() / 2] ^= 0x5A;
    Bytes notVorbis = {'O', 'g', 'g', 'S'};
    notVorbis.resize(200, 0);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not Ogg", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
        {"Ogg capture pattern then zeros", notVorbis},
        {"first 100 bytes", Cut(ogg, 100)},
        {"cut in half", Cut(ogg, ogg.size() / 2)},
        {"last byte missing", Cut(ogg, ogg.size() - 1)},
        {"byte in the audio changed", damaged},
    };
    for (const auto& c : cases) {
        auto clip = AudioDecoder::DecodeOggVorbis(c.bytes);
        ASSERT_FALSE(clip) << c.name << " decoded to " << clip->FrameCount() << " frames";
        EXPECT_NE(clip.Error().find("Ogg Vorbis"), std::string::npos) << c.name;
    }
}

TEST(AudioDecoderTest, DecodesFromAFile) {
    const ToneCase& tone = ToneCases()[1];
    const Bytes ogg = EncodeVorbisSine(tone.sampleRate, tone.frames, 440.0, tone.amplitudes);
    const auto path =
        std::filesystem::temp_directory_path() /
        ("media_tests_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_tone.ogg");
    {
        // The inner scope closes the stream, so the bytes are flushed out before the decoder opens
        // the path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(ogg.data()),
                  static_cast<std::streamsize>(ogg.size()));
    }
    auto clip = AudioDecoder::DecodeOggVorbisFile(path);
    // Removed before the assertions, so a failed decode leaves no file behind and the second call
    // below finds the path gone.
    std::filesystem::remove(path);
    ASSERT_TRUE(clip) << clip.Error();
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sampleRate, tone.sampleRate);
    EXPECT_EQ(clip->FrameCount(), static_cast<std::size_t>(tone.frames));

    auto missing = AudioDecoder::DecodeOggVorbisFile(path);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("cannot open"), std::string::npos) << missing.Error();
}

} // namespace
