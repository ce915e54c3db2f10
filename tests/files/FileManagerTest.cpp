/*
 * Exercises FileManager on local files: joined paths, texts stored plain or enciphered,
 * housekeeping, textures, and offline image and audio reads. The fixture tests start the app in
 * SetUp and reach the manager through Files(), while Put and Bytes go to the disk directly, so the
 * stored form is checked apart from what the manager reads back. Relative names land under data_
 * where the storage flag is false; the audio reads pass true and find their file under cache_.
 */
#include "files/SecurityUtils.h"
#include "files/SerializeUtility.h"
#include "platform/engine/ConsoleCapture.h"
#include "tests/files/FileStoreFixture.h"
#include "tests/platform/media/MediaFixtures.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class FileManagerTest : public filestest::FileStoreFixture {
protected:
    void SetUp() override { Start(); }
};

TEST(FileManagerJoin, FollowsTheJoiningRule) {
    // A slash is added just where the first part lacks one, an empty part leaves the other
    // unchanged, and a second part that starts with a slash replaces the first.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/data/", "a.json", "/data/a.json"},
        {"/data", "a.json", "/data/a.json"},
        {"", "a", "a"},
        {"/data", "", "/data"},
        {"/data", "/abs/x", "/abs/x"},
        {"/cache", "videos/v.mp4", "/cache/videos/v.mp4"}};
    for (const auto& [first, second, joined] : cases) {
        EXPECT_EQ(FileManager::Join(first, second), joined) << first << " + " << second;
    }
    EXPECT_EQ(FileManager::GetFilename("videos/a/b.mp4"), "b.mp4");
    EXPECT_EQ(FileManager::GetFilename("plain"), "plain");
}

TEST_F(FileManagerTest, StoredTextsRoundTripPlainAndEnciphered) {
    // The lengths probe the cipher's 16-byte blocks: no bytes, exactly one block, and 5000 bytes,
    // which is 312 blocks and 8 bytes over.
    const std::string texts[] = {"1.0.3", "", "olá, 鳥 and 🌿", "0123456789abcdef",
                                 std::string(5000, 'x')};
    for (const std::string& text : texts) {
        for (bool encoded : {false, true}) {
            // Each pass overwrites the same file. The plain empty text follows the longer
            // enciphered "1.0.3", so a tail left by the earlier save would show up here.
            ASSERT_TRUE(Files().SaveTextFile("note", text, "sub", encoded, false, "json").Ok());
            auto back = Files().LoadTextFile("note", "sub", encoded, false, "json");
            ASSERT_TRUE(back.Ok()) << back.ErrorText();
            EXPECT_EQ(back.Value(), text) << (encoded ? "enciphered " : "plain ") << text.size();
        }
    }
}

TEST_F(FileManagerTest, TheFileHoldsExactlyTheStoredForm) {
    ASSERT_TRUE(Files().SaveTextFile("plain", "olá", "", false, false, "json").Ok());
    EXPECT_EQ(Bytes(data_ / "plain.json"), "olá") << "UTF-8, no mark, no line end";
    ASSERT_TRUE(Files().SaveTextFile("secret", "1.0.3", "", true, false, "json").Ok());
    const std::string line = Bytes(data_ / "secret.json");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto raw = Norvale::Utils::SerializeUtility::Base64DecodeBytes(line);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size() % 16, 0u) << "one line of Base64 of AES blocks";
    // With deciphering off the load returns the stored line untouched and does not detect that it
    // is enciphered; the caller must pass the flag used when saving.
    auto asStored = Files().LoadTextFile("secret", "", false, false, "json");
    EXPECT_EQ(asStored.Value(), line) << "read plain, the Base64 itself";
    ASSERT_TRUE(Files().SaveTextFile("dot", "x", "", false, false, "").Ok());
    EXPECT_TRUE(fs::exists(data_ / "dot.")) << "an empty ext still gets its dot";
    // A folder inside the name is created by the save, just like one given as the subfolder.
    ASSERT_TRUE(Files().SaveTextFile("deep/name", "x", "", false, false, "txt").Ok());
    EXPECT_TRUE(fs::exists(data_ / "deep" / "name.txt"));
    // The iterator does not descend, so this looks at the entries directly in data_ after the four
    // saves.
    for (const auto& item : fs::directory_iterator(data_)) {
        EXPECT_EQ(item.path().filename().string().find(".museum-tmp-"), std::string::npos)
            << "no temporary left";
    }
}

TEST_F(FileManagerTest, ReadsFallBackToPlainBase64AndRefuseEverythingElse) {
    // Decoded, this is 12 bytes, which cannot be whole 16-byte AES blocks, so the load has to fall
    // back to the plain Base64 reading.
    Put(data_ / "old.json", Norvale::Utils::SerializeUtility::Base64Encode("twelve bytes"));
    auto old = Files().LoadTextFile("old", "", true, false, "json");
    ASSERT_TRUE(old.Ok()) << old.ErrorText();
    EXPECT_EQ(old.Value(), "twelve bytes");

    // Spaces and the exclamation mark are outside the Base64 alphabet, so neither reading applies.
    // The load reports an error and leaves the file as it was.
    Put(data_ / "broken.json", "this is not Base64 at all!");
    auto broken = Files().LoadTextFile("broken", "", true, false, "json");
    EXPECT_FALSE(broken.Ok());
    EXPECT_EQ(Bytes(data_ / "broken.json"), "this is not Base64 at all!") << "nothing is lost";

    // A missing file is a success with empty text, so a caller cannot tell it from a stored empty
    // text by the result alone.
    auto missing = Files().LoadTextFile("absent", "", true, false, "json");
    ASSERT_TRUE(missing.Ok());
    EXPECT_EQ(missing.Value(), "");

    // Byte-order marks are honoured and dropped: UTF-8, and UTF-16 of "ab".
    Put(data_ / "bom8.csv", "\xEF\xBB\xBFkey,pt_br");
    EXPECT_EQ(Files().LoadTextFile("bom8", "", false, false, "csv").Value(), "key,pt_br");
    // The length is given because the text holds zero bytes, which would end it early. The literal
    // is split because "a" is a hex digit and would otherwise join the escape before it.
    Put(data_ / "bom16.csv", std::string("\xFF\xFE"
                                         "a\0b\0",
                                         6));
    EXPECT_EQ(Files().LoadTextFile("bom16", "", false, false, "csv").Value(), "ab");
}

// The stored text goes to disk as it stands; read is what a load with deciphering on must return.
struct ReadingCase {
    const char* name;
    std::string stored;
    std::string read;
};

TEST_F(FileManagerTest, TheDecipheredReadingWinsUnlessOnlyThePlainOneIsUtf8) {
    using Norvale::Utils::SecurityUtils;
    using Norvale::Utils::SerializeUtility;
    // The byte FF never occurs in UTF-8, so this text cannot pass as UTF-8 once deciphered.
    const std::string notUtf8 = "\xff\xfe ol\xe1 \x80";
    const std::string enciphered = *SecurityUtils::EncryptBase64(notUtf8);
    // In the second case the deciphered bytes are expected although they are not UTF-8. The value
    // comes from DecryptBase64 and not from notUtf8, so the case holds whatever that call makes of
    // invalid bytes. The third holds 12 bytes, no whole AES block, and leaves just the plain
    // reading.
    const std::vector<ReadingCase> cases = {
        {"enciphered UTF-8", *SecurityUtils::EncryptBase64("olá"), "olá"},
        {"enciphered bytes that are not UTF-8", enciphered,
         *SecurityUtils::DecryptBase64(enciphered)},
        {"plain Base64 of UTF-8", SerializeUtility::Base64Encode("twelve bytes"), "twelve bytes"},
    };
    for (const ReadingCase& c : cases) {
        Put(data_ / "reading.json", c.stored);
        auto read = Files().LoadTextFile("reading", "", true, false, "json");
        ASSERT_TRUE(read.Ok()) << c.name << ": " << read.ErrorText();
        EXPECT_EQ(read.Value(), c.read) << c.name;
    }
    EXPECT_NE(*SecurityUtils::DecryptBase64(enciphered),
              *SerializeUtility::Base64Decode(enciphered))
        << "the two readings differ, so the case above tells them apart";
}

// The steps build on one another in a single folder, so moving or removing one changes what the
// later ones find.
TEST_F(FileManagerTest, HousekeepingFollowsItsRules) {
    ASSERT_TRUE(Files().SaveTextFile("a", "A", "", false, false, "txt").Ok());
    ASSERT_TRUE(Files().SaveTextFile("b", "B", "", false, false, "txt").Ok());
    EXPECT_TRUE(Files().HasFile("a.txt", false));
    EXPECT_TRUE(Files().HasFile((data_ / "a.txt").string(), true))
        << "an absolute path is used as it is";
    EXPECT_FALSE(Files().HasFile("", false)) << "a folder is no file";

    ASSERT_TRUE(Files().CopyFile("a.txt", "b.txt", false).Ok());
    EXPECT_EQ(Bytes(data_ / "b.txt"), "B") << "an existing destination stays";
    // Ok does not mean that the file was moved: with b.txt in place the source stays where it is.
    ASSERT_TRUE(Files().MoveFile("a.txt", "b.txt", false).Ok());
    EXPECT_TRUE(Files().HasFile("a.txt", false)) << "and the move does nothing";
    // The folder "copies" does not exist before this call; the copy creates it.
    ASSERT_TRUE(Files().CopyFile("a.txt", "copies/c.txt", false).Ok());
    EXPECT_EQ(Bytes(data_ / "copies" / "c.txt"), "A");
    engine::ConsoleCapture console;
    // Ok covers a missing source too, so a caller has to look for the destination to learn whether
    // a copy was made.
    ASSERT_TRUE(Files().CopyFile("nothing.txt", "d.txt", false).Ok())
        << "a missing source is only logged";
    EXPECT_FALSE(Files().HasFile("d.txt", false));

    // Three arbitrary bytes will do, as saving does not insist on a decodable picture.
    ASSERT_TRUE(
        Files()
            .SaveImageFile("pic.png", std::vector<std::uint8_t>{1, 2, 3}, "img", false, "jpg")
            .Ok());
    EXPECT_TRUE(Files().HasFile("img/pic.jpg", false)) << "the extension is replaced";
    // An empty extension keeps the one in the name, and the folder in the name is kept below
    // "img".
    ASSERT_TRUE(Files()
                    .SaveImageFile("shots/pic.png", std::vector<std::uint8_t>{1}, "img", false, "")
                    .Ok());
    EXPECT_TRUE(Files().HasFile("img/shots/pic.png", false));

    EXPECT_EQ(Files().ListFiles("", false).size(), 6u) << "all depths";
    EXPECT_TRUE(Files().HasAllFilesInThisPath({}, ""));
    EXPECT_TRUE(Files().HasAllFilesInThisPath({"a.txt", "skipped/"}, ""));
    EXPECT_TRUE(Files().HasAllFilesInThisPath({"http://host/x/c.txt"}, "copies"));
    EXPECT_FALSE(Files().HasAllFilesInThisPath({"a.txt", "zzz.txt"}, ""));

    ASSERT_TRUE(Files().RemoveOnlyFolders("", false).Ok());
    EXPECT_TRUE(Files().HasFile("a.txt", false)) << "files in the root stay";
    EXPECT_FALSE(fs::exists(data_ / "img"));
    ASSERT_TRUE(Files().RemoveFolder("", false).Ok());
    EXPECT_TRUE(fs::is_directory(data_)) << "the root stays";
    EXPECT_TRUE(fs::is_empty(data_));
}

TEST_F(FileManagerTest, TexturesDecodeOrShowTheErrorPattern) {
    const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
    // Bytes that cannot be decoded still give a texture, with the wrap mode that was asked for, so
    // the result must be told apart by its size.
    auto bad = FileManager::ReadTexture(garbage, media::WrapMode::Clamp);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->image.width, FileManager::SIZE_TEXTURE);
    EXPECT_EQ(bad->wrapMode, media::WrapMode::Clamp);
    // A missing file is different: it gives null, which callers of this overload must handle.
    EXPECT_EQ(Files().ReadTexture("nowhere.png", false, media::WrapMode::Repeat), nullptr);

    const fs::path plate =
        fs::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "assets/resources/plates/Aves_plate001.jpg";
    auto good = Files().ReadTexture(plate.string(), media::WrapMode::Repeat);
    ASSERT_NE(good, nullptr);
    // A width above SIZE_TEXTURE also proves that this is not the error pattern.
    EXPECT_GT(good->image.width, FileManager::SIZE_TEXTURE) << "the picture's own size";
    EXPECT_EQ(good->format, media::TextureFormat::RGBA32);
}

TEST_F(FileManagerTest, InitReportsTheTextureFormats) {
    // The capture has to exist before Init runs, since the report is checked through the console.
    engine::ConsoleCapture console;
    Files().Init();
    EXPECT_TRUE(console.Contains("RGB24 is supported: True"));
    EXPECT_TRUE(console.Contains("ETC2_RGBA8 is supported: False"));
    EXPECT_EQ(console.Count(" is supported: "), 9u);
}

} // namespace

namespace {

class FileManagerReads : public filestest::FileStoreFixture {
protected:
    void SetUp() override { Start(); }
};

TEST_F(FileManagerReads, OfflineImageAndAudioReadsCallBackOrLog) {
    const fs::path plate =
        fs::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "assets/resources/plates/Aves_plate001.jpg";
    FileManager::TextureRef texture;
    std::size_t bytes = 0;
    // No frame is run between this call and the checks, so the callback must have come before
    // ReadImage returned.
    Files().ReadImage(plate.string(), false,
                      [&](FileManager::TextureRef t, std::vector<std::uint8_t> b) {
                          texture = std::move(t);
                          bytes = b.size();
                      });
    ASSERT_NE(texture, nullptr) << "an offline read calls back in the same frame";
    EXPECT_EQ(bytes, fs::file_size(plate));

    // 22050 samples at 22050 a second make one second of sound, hence the duration expected below.
    const auto ogg = media::test::EncodeVorbisSine(22050, 22050, 440.0, {0.5f});
    Put(cache_ / "audio" / "tone.ogg", std::string(ogg.begin(), ogg.end()));
    std::shared_ptr<media::AudioClip> clip;
    AppManager::GetInstance()->StartTask(Files().LoadAudio(
        "audio/", "tone.ogg", false, [&](auto c) { clip = std::move(c); }, true, ""));
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR(clip->Duration(), 1.0, 0.01);

    bool called = false;
    // The task ends without calling back, so code that waits for the callback would not learn of a
    // missing file.
    AppManager::GetInstance()->StartTask(Files().LoadAudio(
        "audio/", "missing.ogg", false, [&](auto) { called = true; }, true, ""));
    EXPECT_FALSE(called) << "a missing file is a connection-level error: no callback";
}

} // namespace
