/*
 * Exercises downloads and online reads against loopback servers: what lands on disk, which
 * callbacks fire and how often, when an attempt is repeated and when a transfer counts as stalled.
 * A test starts a task with Run and drives frames with RunUntil until a callback has left its mark
 * in an Outcome or a local variable, then compares that with the files on disk. The counter
 * Files().retryDownloadCount is shared between transfers, so tests set it beforehand where the
 * number of attempts matters.
 */
#include "files/DownloadManager.h"
#include "files/SecurityUtils.h"
#include "platform/engine/ConsoleCapture.h"
#include "platform/ui/Text.h"
#include "tests/files/RemoteFixture.h"
#include "tests/platform/media/MediaFixtures.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using filestest::Outcome;

class RemoteTransferTest : public filestest::RemoteFixture {
protected:
    // Builds a record that saves as file.bin in the given folder and collects the callbacks in
    // out. They hold out by reference, so it must outlive the task. A size of 0 means not given,
    // and -1 has the size asked for by HEAD first.
    engine::FrameTask Download(Outcome& out, const std::string& url, const std::string& folder,
                               std::int64_t size, bool encode = false, ui::Text* label = nullptr) {
        DownloadAndSave record(url, folder, "file.bin");
        record.size = static_cast<std::int32_t>(size);
        record.encode = encode;
        return Files().DownloadFile(
            record, [&out](bool failed) { out.failToDownload.push_back(failed); },
            [&out](std::uint64_t n) { out.bytes.push_back(n); }, 0, 0, nullptr, label,
            [&out] { ++out.fails; });
    }
    std::string Folder() const { return (data_ / "downloads").string(); }
};

TEST_F(RemoteTransferTest, ASavedFileIsReportedOnceWhole) {
    struct Case {
        const char* name;
        std::int64_t size;
        bool encode;
    };
    for (const Case& c : {Case{"size not given", 0, false}, Case{"size learnt by HEAD", -1, false},
                          Case{"enciphered", 0, true}}) {
        // Starts above 0 so that the reset after a success can be seen.
        Files().retryDownloadCount = 2;
        Outcome out;
        Run(Download(out, server_.Url("/bytes?n=5000"), Folder(), c.size, c.encode));
        ASSERT_TRUE(RunUntil([&] { return out.Ended(); })) << c.name;
        // Comparing whole vectors also proves that each callback came exactly once.
        EXPECT_EQ(out.failToDownload, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(out.bytes, std::vector<std::uint64_t>{5000}) << c.name;
        EXPECT_EQ(Files().retryDownloadCount, 0) << c.name << ": success resets the counter";
        std::string stored = Bytes(data_ / "downloads" / "file.bin");
        // Downloads are enciphered as raw bytes, without the Base64 that stored texts get, so they
        // are deciphered directly. The size reported above is still that of the clear content.
        if (c.encode) {
            auto clear = Norvale::Utils::SecurityUtils::Decrypt(
                std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
            ASSERT_TRUE(clear) << c.name;
            stored.assign(clear->begin(), clear->end());
        }
        EXPECT_EQ(stored, Pattern(5000)) << c.name;
    }
}

TEST_F(RemoteTransferTest, RetriesFollowTheSharedCounter) {
    struct Case {
        const char* name;
        int counter;
        int attempts;
    };
    // Every connection is reset at once, so each attempt fails at its size request.
    testsupport::RawLoopbackServer resetting({"", 0, true});
    // Each retry raises the counter and none follows once it stands at 3. From 0 that makes one
    // try and three retries, so 4 connections; from 1 it makes 3; from 3 just the first.
    for (const Case& c :
         {Case{"counter at 0: four tries", 0, 4}, Case{"counter at 1: three tries", 1, 3},
          Case{"counter at 3: fails at once", 3, 1}}) {
        // Connections add up over the cases, so each one counts from here.
        const int before = resetting.Connections();
        Files().retryDownloadCount = c.counter;
        Outcome out;
        Run(Download(out, resetting.Url("/plate.mp4"), Folder(), -1));
        ASSERT_TRUE(RunUntil([&] { return out.Ended(); })) << c.name;
        EXPECT_EQ(resetting.Connections() - before, c.attempts) << c.name;
        // The failure callback comes once for the whole download, not once per attempt.
        EXPECT_EQ(out.fails, 1) << c.name;
        EXPECT_EQ(out.failToDownload, std::vector<bool>{true}) << c.name;
        EXPECT_TRUE(out.bytes.empty()) << c.name;
        // The counter stays at its limit after the final failure, so the next failing download
        // gets no retries unless the counter is reset first.
        EXPECT_EQ(Files().retryDownloadCount, FileManager::TRY_DOWNLOAD) << c.name;
        EXPECT_FALSE(fs::exists(data_ / "downloads" / "file.bin")) << c.name;
    }
}

TEST_F(RemoteTransferTest, FailedAttemptsWriteNothing) {
    struct Case {
        const char* name;
        std::string url;
        std::string folder;
    };
    // An ordinary file under this name makes it impossible to create a folder there.
    Put(data_ / "occupied", "a file where the folder should be");
    testsupport::LoopbackServer untrusted({true, testsupport::ServerCertificate::Untrusted});
    const std::vector<Case> cases = {
        {"error status", server_.Url("/status/404"), Folder()},
        {"not http", "file:///etc/hostname", Folder()},
        {"untrusted certificate", untrusted.Url("/bytes?n=10"), Folder()},
        {"body cut short", server_.Url("/stall-body?n=1000&after=10"), Folder()},
        {"folder cannot be made", server_.Url("/bytes?n=10"), (data_ / "occupied").string()},
    };
    // Released before the requests are made, so the stalling reply ends after 10 of its 1000 bytes
    // and does not hold the transfer open.
    server_.ReleaseStalls();
    for (const Case& c : cases) {
        // At the limit each case gets a single attempt. It is set again in each pass because the
        // counter is shared.
        Files().retryDownloadCount = FileManager::TRY_DOWNLOAD;
        Outcome out;
        Run(Download(out, c.url, c.folder, 0));
        ASSERT_TRUE(RunUntil([&] { return out.Ended(); })) << c.name;
        EXPECT_EQ(out.failToDownload, std::vector<bool>{true}) << c.name;
        EXPECT_EQ(out.fails, 1) << c.name;
        EXPECT_FALSE(fs::exists(data_ / "downloads" / "file.bin")) << c.name;
    }
}

TEST_F(RemoteTransferTest, OnlyATransferWithoutBytesForFifteenSecondsStalls) {
    // No retries, so the time measured below is that of one stalled attempt.
    Files().retryDownloadCount = FileManager::TRY_DOWNLOAD;
    Outcome stalled;
    const double start = engine_->Time().time;
    Run(Download(stalled, server_.Url("/stall-body?n=1000&after=100"), Folder(), 0));
    ASSERT_TRUE(RunUntil([&] { return stalled.Ended(); }));
    EXPECT_EQ(stalled.failToDownload, std::vector<bool>{true});
    // The limit is counted in engine time, which is how it can pass within the five wall seconds
    // RunUntil allows.
    EXPECT_GE(engine_->Time().time - start, FileManager::STALL_SECONDS);

    // A slow but steady transfer spans many more frame-seconds than the limit.
    auto& label = engine_->CreateObject("Speed").AddComponent<ui::Text>();
    Outcome steady;
    const double begun = engine_->Time().time;
    // Forty chunks at about 10 ms each take some 400 ms of real time.
    Run(Download(steady, server_.Url("/slow?n=40000&chunk=1000&ms=10"), Folder(), 0, false,
                 &label));
    // RunUntil has no setting for the frame length, so this loop steps frames itself. Each adds 2
    // engine seconds for about 20 ms of real time: roughly 20 frames make 40 engine seconds, well
    // past the limit, while bytes keep arriving between frames. The deadline keeps a hanging
    // transfer from blocking the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!steady.Ended() && std::chrono::steady_clock::now() < deadline) {
        engine_->RunFrames(1, 2.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(steady.Ended());
    EXPECT_EQ(steady.failToDownload, std::vector<bool>{false});
    EXPECT_GT(engine_->Time().time - begun, FileManager::STALL_SECONDS)
        << "the transfer must outlast the limit for this case to mean anything";
    // The speed varies from run to run, so just the unit is checked.
    EXPECT_TRUE(label.text.ends_with(" kBps")) << label.text;
}

TEST(RemoteTransferNames, NamesFromAddressesStayInTheirFolder) {
    struct Case {
        const char* url;
        const char* filename;
        const char* extension;
        const char* saved; // nullptr: refused
    };
    // Without a filename the name is the last part of the address path, with the query dropped:
    // "get?file=../../etc/passwd" gives "get". Percent signs are not decoded, so "%2e%2e" is an
    // ordinary name, while "..", an empty name and one with backslashes are refused. A given
    // filename wins over the address and takes no extension but the one in the record.
    const Case cases[] = {
        {"http://h/videos/Aves_plate001.mp4", "", "", "Aves_plate001.mp4"},
        {"http://h/get?file=../../etc/passwd", "", "", "get"},
        {"http://h/videos/%2e%2e", "", "", "%2e%2e"},
        {"http://h/videos/..", "", "", nullptr},
        {"http://h/videos/", "", "", nullptr},
        {"http://h/a\\..\\b", "", "", nullptr},
        {"http://h/a/b.mp4", "plate", ".mp4", "plate.mp4"},
        {"http://h/a/b.mp4", "plate", "", "plate"},
    };
    for (const Case& c : cases) {
        DownloadAndSave record(c.url, "videos/", c.filename);
        record.extension = c.extension;
        const auto name = FileManager::SavedName(record);
        if (c.saved == nullptr) {
            EXPECT_FALSE(name.Ok()) << c.url;
        } else {
            ASSERT_TRUE(name.Ok()) << c.url;
            EXPECT_EQ(name.Value(), c.saved) << c.url;
        }
    }
    // Rounding comes before grouping, so 999.5 becomes 1000 and gains its comma.
    EXPECT_EQ(FileManager::FormatKbps(1234567.4), "1,234,567 kBps");
    EXPECT_EQ(FileManager::FormatKbps(999.5), "1,000 kBps");
    EXPECT_EQ(FileManager::FormatKbps(0.0), "0 kBps");
}

TEST_F(RemoteTransferTest, ABatchSkipsStoredFilesAndStopsAtTheFirstFinalFailure) {
    Put(cache_ / "batch" / "stored.bin", "12345");
    // The first record takes its name from the address. The second has no address and is passed
    // over without its name being reported.
    std::vector<DownloadAndSave> records = {
        {"/stored.bin", "batch", ""},   {"", "batch", "skipped"},
        {"/bytes?n=100", "batch", "a"}, {"/status/404", "batch", "b"},
        {"/bytes?n=50", "batch", "c"},
    };
    for (auto& record : records) {
        // Temporary records are saved under cache_, where stored.bin was put.
        record.isTemporary = true;
    }
    std::vector<std::string> names;
    std::vector<float> percents;
    int fails = 0;
    bool ended = false;
    // The lambda has a name because a coroutine reaches its captures through the closure object,
    // which has to live until the task ends. Calling a temporary lambda would leave them dangling
    // after the first suspension.
    auto batch = [&]() -> engine::FrameTask {
        // The total of 155 is 5 bytes for the stored file, 100 for "a" and 50 for "c".
        co_await Files().DownloadFiles(
            server_.Url(""), records, 155, [&](float p) { percents.push_back(p); },
            [&](const std::string& name) { names.push_back(name); }, nullptr, [&] { ++fails; });
        ended = true;
    };
    // At 0 the failing "b" gets all its four tries; the successful "a" before it leaves the
    // counter at 0.
    Files().retryDownloadCount = 0;
    Run(batch());
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    // A stored file is reported by name though nothing is fetched, and "b" is reported although it
    // fails.
    EXPECT_EQ(names, (std::vector<std::string>{"stored.bin", "a", "b"}));
    EXPECT_EQ(fails, 1);
    EXPECT_EQ(Bytes(cache_ / "batch" / "a"), Pattern(100));
    EXPECT_FALSE(fs::exists(cache_ / "batch" / "b"));
    EXPECT_FALSE(fs::exists(cache_ / "batch" / "c")) << "the batch stopped before it";
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0.0f);
    EXPECT_EQ(server_.RequestCount(), 1 + 4) << "the stored file is not fetched; b tried 4 times";
}

TEST_F(RemoteTransferTest, ThePlainDownloadQueuesItselfOnceMoreThenFails) {
    engine::ConsoleCapture console;
    int fails = 0;
    // Nothing listens at this address, so each try fails to connect.
    DownloadAndSave record(Unused() + "/videos/Aves_plate001.mp4", "videos/", "");
    record.isTemporary = true;
    // The last argument is the number of the try. Try 1 logs its failure and queues try 2 without
    // calling the failure callback; try 2 logs and then calls it.
    AppManager::GetInstance()->GetDownloadManager()->Add(Files().DownloadTextureWithoutFeedback(
        record, [&] { ++fails; }, nullptr, 1));
    ASSERT_TRUE(RunUntil([&] { return fails > 0; }));
    // More frames would bring out a third try or a second failure call.
    engine_->RunFrames(5);
    EXPECT_EQ(fails, 1);
    std::vector<std::string> tries;
    for (const auto& line : console.Lines()) {
        // Other console lines are left out, so just the order and number of the tries are
        // compared.
        if (line.text.starts_with("FAIL ON IMAGE DOWNLOAD TRY: ")) {
            tries.push_back(line.text);
        }
    }
    EXPECT_EQ(tries, (std::vector<std::string>{"FAIL ON IMAGE DOWNLOAD TRY: 1",
                                               "FAIL ON IMAGE DOWNLOAD TRY: 2"}));
}

TEST_F(RemoteTransferTest, ThePlainDownloadSavesUnderTheAddressName) {
    // The body is no video, which shows that the bytes are stored without a look at their content.
    server_.Serve("/videos/Aves_plate001.mp4", "not really a video", "video/mp4");
    std::string saved;
    int fails = 0;
    DownloadAndSave record(server_.Url("/videos/Aves_plate001.mp4"), "videos", "");
    record.isTemporary = true;
    Run(Files().DownloadTextureWithoutFeedback(
        record, [&] { ++fails; }, [&](const std::string& file) { saved = file; }, 1));
    // Waiting for either outcome lets a failure show at once and not as a timeout.
    ASSERT_TRUE(RunUntil([&] { return !saved.empty() || fails > 0; }));
    EXPECT_EQ(fails, 0);
    EXPECT_EQ(fs::path(saved), cache_ / "videos" / "Aves_plate001.mp4");
    EXPECT_EQ(Bytes(cache_ / "videos" / "Aves_plate001.mp4"), "not really a video");

    // This record is not marked temporary, so the check below looks under data_. It starts as try
    // 2, the last one, so no further try is queued.
    DownloadAndSave refused("file:///etc/hostname", "videos/", "");
    Run(Files().DownloadTextureWithoutFeedback(
        refused, [&] { ++fails; }, nullptr, 2));
    ASSERT_TRUE(RunUntil([&] { return fails > 0; }));
    EXPECT_FALSE(fs::exists(data_ / "videos" / "hostname"));
}

TEST_F(RemoteTransferTest, OnlineImageAndAudioReads) {
    const fs::path plate =
        fs::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "assets/resources/plates/Aves_plate001.jpg";
    server_.Serve("/plate.jpg", Bytes(plate), "image/jpeg");
    const auto ogg = media::test::EncodeVorbisSine(22050, 22050, 440.0, {0.5f});
    server_.Serve("/audio/tone.ogg", std::string(ogg.begin(), ogg.end()), "audio/ogg");

    // A flag of its own marks the end, because a failed read also calls back, with a null texture.
    bool imageDone = false;
    FileManager::TextureRef texture;
    std::size_t imageBytes = 0;
    Files().ReadImage(server_.Url("/plate.jpg"), true,
                      [&](FileManager::TextureRef t, std::vector<std::uint8_t> b) {
                          texture = std::move(t);
                          imageBytes = b.size();
                          imageDone = true;
                      });
    ASSERT_TRUE(RunUntil([&] { return imageDone; }));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, media::kDecodedImageFormat);
    EXPECT_EQ(imageBytes, fs::file_size(plate));

    imageDone = false;
    // The variables still hold the first picture, so null and 0 prove that the failed read passed
    // on its own empty results.
    Files().ReadImage(server_.Url("/status/404"), true,
                      [&](FileManager::TextureRef t, std::vector<std::uint8_t> b) {
                          texture = std::move(t);
                          imageBytes = b.size();
                          imageDone = true;
                      });
    ASSERT_TRUE(RunUntil([&] { return imageDone; }));
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(imageBytes, 0u);

    struct Case {
        const char* name;
        std::string linkStart;
        const char* file;
        bool calledBack;
        bool clip;
    };
    // An error status is still an answer and calls back with a null clip. When no connection is
    // made there is no callback at all, as with a missing local file.
    const std::vector<Case> cases = {
        {"served", server_.Url("/"), "tone.ogg", true, true},
        {"error status", server_.Url("/"), "missing.ogg", true, false},
        {"unreachable", Unused() + "/", "gone.ogg", false, false},
    };
    for (const Case& c : cases) {
        bool called = false;
        std::shared_ptr<media::AudioClip> clip;
        auto task = Files().LoadAudio(
            "audio/", c.file, true,
            [&](auto made) {
                clip = std::move(made);
                called = true;
            },
            true, c.linkStart);
        Run(std::move(task));
        // The missing callback cannot be waited for, so that case gets half a second in which a
        // wrong one could arrive. The result is ignored because running out of time is expected
        // there.
        RunUntil([&] { return called; }, c.calledBack ? 5.0 : 0.5);
        EXPECT_EQ(called, c.calledBack) << c.name;
        EXPECT_EQ(clip != nullptr, c.clip) << c.name;
        // A copy is kept under cache_ just when a clip was made, so an error reply leaves no file
        // behind.
        EXPECT_EQ(fs::exists(cache_ / "audio" / c.file), c.clip) << c.name << ": the local copy";
    }
}

} // namespace
