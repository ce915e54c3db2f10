/*
 * Follows the app's text table from loading to lookup and through its replacement by a downloaded
 * one. A table becomes one dictionary for each language, from which GetValue reads. The update
 * tests hand a reply to OnTranslationReply and then run frames, because the download is a
 * coroutine that ends later; the result shows in the stored table, the stored version and the
 * looked-up text. FakeTransfer stands in for the network. The version is stored only with an
 * accepted table, so an update that failed is tried again at the next reply.
 */
#include "files/DownloadManager.h"
#include "platform/engine/ConsoleCapture.h"
#include "tests/localization/LocalizationFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LocalizationManagerTest : public l10ntest::LocalizationFixture {};

struct LookupCase {
    const char* name;
    AppLanguage language;
    std::string key;
    std::string value;
};

TEST_F(LocalizationManagerTest, LookupsFallBackToTheSecondLanguageThenTheKey) {
    Start();
    LocalizationManager& lm = Manager();
    lm.LoadTable("key,pt_br,es_pe\r\n"
                 "both,Olá,Hola\r\n"
                 "pt_only,Só português,\r\n"
                 "es_only,,Solo español\r\n"
                 "quoted,\"Diga \"\"oi\"\"\",\"uno, dos\"\r\n"
                 "lines,Primeira<br>Segunda,Uno\\tDos\r\n"
                 "escaped,\\x41\\u00e7\\\\,\\cA\r\n");
    const std::vector<LookupCase> cases = {
        {"current language", AppLanguage::es_pe, "both", "Hola"},
        {"empty cell falls back", AppLanguage::es_pe, "pt_only", "Só português"},
        {"fall-back language lacks it too", AppLanguage::pt_br, "es_only", "es_only"},
        {"missing key gives the key", AppLanguage::es_pe, "nowhere", "nowhere"},
        {"doubled quotes collapse", AppLanguage::pt_br, "quoted", "Diga \"oi\""},
        {"quoted comma stays", AppLanguage::es_pe, "quoted", "uno, dos"},
        {"<br> breaks the line", AppLanguage::pt_br, "lines", "Primeira\nSegunda"},
        {"\\t gives a tab", AppLanguage::es_pe, "lines", "Uno\tDos"},
        {"escapes unescape", AppLanguage::pt_br, "escaped", "A\xC3\xA7\\"},
        {"control escape", AppLanguage::es_pe, "escaped", "\x01"},
    };
    for (const LookupCase& c : cases) {
        // GetValue reads the language at each call, so setting the field is enough and no reload
        // is needed. The fall-back is pt_br alone, not whichever language has a text: with pt_br
        // current, "es_only" comes back as the key although a Spanish text exists.
        lm.currentLanguage = c.language;
        EXPECT_EQ(lm.GetValue(c.key), c.value) << c.name;
    }
}

TEST_F(LocalizationManagerTest, LineEndingsAndAFinalLineFeedGiveTheSameTable) {
    Start();
    LocalizationManager& lm = Manager();
    const std::vector<std::string> tables = {
        "key,pt_br,es_pe\na,um,uno\nb,dois,",
        "key,pt_br,es_pe\na,um,uno\nb,dois,\n",
        "key,pt_br,es_pe\r\na,um,uno\r\nb,dois,\r\n",
        "key,pt_br,es_pe\r\na,um,uno\r\n\r\nb,dois,\r\n",
    };
    // The key b is absent from es_pe instead of being stored with an empty text, so an
    // untranslated cell counts as missing and the lookup can fall back. The blank line in the last
    // table adds no entry either.
    const std::map<std::string, LocalizationManager::LanguageTable> expected = {
        {"pt_br", {{"a", "um"}, {"b", "dois"}}}, {"es_pe", {{"a", "uno"}}}};
    for (const std::string& table : tables) {
        lm.LoadTable(table);
        EXPECT_EQ(lm.LanguageDictionary(), expected) << testing::PrintToString(table);
    }
}

struct RuleCase {
    const char* name;
    std::string table;
    std::string warning; // empty: none
    std::string key;
    std::string pt;
};

TEST_F(LocalizationManagerTest, ABrokenTableLoadsKeepingTheFirstOccurrence) {
    Start();
    const std::vector<RuleCase> cases = {
        {"well-formed", "key,pt_br\na,um\n", "", "a", "um"},
        {"duplicate key", "key,pt_br\na,um\nb,dois\na,outro\n", "line 4: the key 'a'", "a", "um"},
        {"duplicate language", "key,pt_br,pt_br\na,um,outro\n", "line 1: the language 'pt_br'", "a",
         "um"},
        {"value under an empty header", "key,pt_br,\na,um,solto\nb,,x\n",
         "line 2: a text in column 3", "a", "um"},
    };
    for (const RuleCase& c : cases) {
        engine::ConsoleCapture console;
        Manager().LoadTable(c.table);
        // Warnings are counted as well as searched for, so a loader that warned again for each
        // further bad cell would fail here.
        std::size_t warnings = 0;
        for (const auto& line : console.Lines()) {
            warnings += line.level == engine::LogLevel::Warning ? 1 : 0;
        }
        EXPECT_EQ(warnings, c.warning.empty() ? 0u : 1u) << c.name;
        if (!c.warning.empty()) {
            EXPECT_TRUE(console.Contains(engine::LogLevel::Warning, c.warning)) << c.name;
        }
        Manager().currentLanguage = AppLanguage::pt_br;
        EXPECT_EQ(Manager().GetValue(c.key), c.pt) << c.name;
    }
}

struct LanguageCase {
    const char* system;
    AppLanguage chosen;
};

TEST_F(LocalizationManagerTest, StartsFromTheShippedTableInTheSystemLanguage) {
    // Of these names only "Spanish" selects es_pe; the others, an unsupported language included,
    // end at pt_br.
    const std::vector<LanguageCase> cases = {{"Spanish", AppLanguage::es_pe},
                                             {"Portuguese", AppLanguage::pt_br},
                                             {"English", AppLanguage::pt_br},
                                             {"Unknown", AppLanguage::pt_br}};
    Start();
    for (const LanguageCase& c : cases) {
        device_.SetSystemLanguage(c.system);
        engine::ConsoleCapture console;
        LocalizationManager& lm = *AppManager::GetInstance()->GetLocalizationManager();
        std::vector<AppLanguage> heard;
        // Added before Init, because Init itself announces the language it chose. The same manager
        // is initialised again in each pass and has to read the system language anew.
        lm.onChangeLanguage.Add([&heard](AppLanguage language) { heard.push_back(language); });
        lm.Init();
        EXPECT_TRUE(lm.wasInitialized) << c.system;
        EXPECT_EQ(lm.currentLanguage, c.chosen) << c.system;
        EXPECT_EQ(heard, std::vector<AppLanguage>{c.chosen}) << c.system;
        EXPECT_TRUE(
            console.Contains(engine::LogLevel::Info, std::string("System Language: ") + c.system))
            << c.system;
        EXPECT_EQ(lm.GetValue("menu.start"), c.chosen == AppLanguage::es_pe ? "Empezar" : "Iniciar")
            << c.system;
        // The listener holds a reference to this pass's vector, so it must be gone before the next
        // pass calls Init.
        lm.onChangeLanguage.Clear();
    }
}

TEST_F(LocalizationManagerTest, ChangeLanguageTellsListenersEvenWithoutAChange) {
    Start();
    LocalizationManager& lm = Manager();
    std::vector<AppLanguage> heard;
    lm.onChangeLanguage.Add([&heard](AppLanguage language) { heard.push_back(language); });
    // The new language is not compared with the current one: choosing es_pe twice is heard twice,
    // so a listener must cope with a repeat.
    lm.ChangeLanguage(AppLanguage::es_pe);
    lm.ChangeLanguage(AppLanguage::es_pe);
    lm.ChangeLanguage(AppLanguage::pt_br);
    EXPECT_EQ(heard, (std::vector<AppLanguage>{AppLanguage::es_pe, AppLanguage::es_pe,
                                               AppLanguage::pt_br}));
}

struct VersionCase {
    const char* name;
    std::string stored; // what the version file holds, enciphered
    int version;
};

TEST_F(LocalizationManagerTest, TheVersionFileRoundTripsAndABadOneReadsAsZero) {
    Start();
    LocalizationManager& lm = Manager();
    EXPECT_EQ(lm.CheckCurrentVersion(), 0) << "no version file";
    lm.SaveCurrentVersion(7);
    EXPECT_TRUE(fs::exists(data_ / "bG9jYWxpemF0aW9u.json"));
    EXPECT_NE(Bytes(data_ / "bG9jYWxpemF0aW9u.json"), "7") << "the file is enciphered";
    EXPECT_EQ(lm.CheckCurrentVersion(), 7);
    // After trimming, the whole text must be one integer with at most one sign. Anything else,
    // such as "4x" or a number too large for int, reads as 0, the same as no file, so an offered
    // version from 1 up counts as newer.
    const std::vector<VersionCase> cases = {
        {"surrounding white space", " 12\n", 12},
        {"leading plus", "+3", 3},
        {"negative", "-2", -2},
        {"not a number", "three", 0},
        {"trailing text", "4x", 0},
        {"too large", "99999999999", 0},
        {"empty", "", 0},
        {"two signs", "+-1", 0},
    };
    for (const VersionCase& c : cases) {
        // Saved through the file store under the manager's own file name, so the text deciphers
        // and the case tests the parsing of the number.
        ASSERT_TRUE(
            Files().SaveTextFile("bG9jYWxpemF0aW9u", c.stored, "", true, false, "json").Ok());
        EXPECT_EQ(lm.CheckCurrentVersion(), c.version) << c.name;
    }
    // Written as raw bytes past the file store, so here the deciphering fails before any number is
    // parsed.
    Put(data_ / "bG9jYWxpemF0aW9u.json", "not enciphered at all!");
    EXPECT_EQ(lm.CheckCurrentVersion(), 0) << "a file that does not decipher";
}

// A transfer that writes the table it was given into the requested file, or fails.
struct FakeTransfer {
    std::string body;
    bool fail = false;
    int calls = 0;
    std::vector<std::string> urls;
};

// The strings are taken by value because the coroutine resumes after the caller's arguments are
// gone. The transfer is only pointed to, so it has to outlive the task.
engine::FrameTask RunTransfer(FakeTransfer* transfer, std::string url, std::string folder,
                              std::string fileName, std::function<void(bool)> onFail) {
    ++transfer->calls;
    transfer->urls.push_back(url);
    // Puts the outcome off to a later frame, which is why the tests run frames before they look at
    // files or texts.
    co_await engine::NextFrame();
    if (transfer->fail) {
        // The callback is called for both outcomes, with true for a failure and false for a
        // success. On failure no file is written.
        onFail(true);
        co_return;
    }
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before success is reported. Folder and name are simply joined, so the folder has to end in a
    // separator.
    std::ofstream(folder + fileName, std::ios::binary) << transfer->body;
    onFail(false);
}

class RemoteUpdateTest : public LocalizationManagerTest {
protected:
    // The replacement is in place before any reply is handled, so the downloads of these tests go
    // to transfer_ and can be counted.
    void SetUp() override {
        Start();
        Manager().tableDownload = [this](std::string url, std::string folder, std::string file,
                                         std::function<void(bool)> fail) {
            return RunTransfer(&transfer_, std::move(url), std::move(folder), std::move(file),
                               std::move(fail));
        };
    }
    FakeTransfer transfer_{"key,pt_br,es_pe\nmenu.start,Começar,Comenzar\n", false, 0, {}};
};

TEST_F(RemoteUpdateTest, ANewerVersionIsDownloadedOnceThenReadFromTheStoredCopy) {
    const std::string reply =
        R"({"translate_version": 3, "translate_url": "https://example.org/t.csv"})";
    Manager().OnTranslationReply(reply);
    // The order matters: a version stored before its table would mark the update as done even if
    // the transfer then failed.
    EXPECT_EQ(Manager().CheckCurrentVersion(), 0) << "nothing stored before the table is in";
    engine_->RunFrames(5);
    EXPECT_EQ(transfer_.calls, 1);
    EXPECT_EQ(transfer_.urls, std::vector<std::string>{"https://example.org/t.csv"});
    EXPECT_TRUE(fs::exists(data_ / "AppTranslate.csv"));
    EXPECT_EQ(Manager().CheckCurrentVersion(), 3);
    EXPECT_EQ(Manager().GetValue("menu.start"), "Começar");
    EXPECT_EQ(Manager().currentLanguage, AppLanguage::pt_br) << "a reload keeps the language";

    // The same reply again reads the stored copy and fetches nothing.
    Manager().LoadTable(texts_["AppTranslate"]);
    // The shipped table was just loaded again, so "Começar" can now come only from the stored
    // file. The offered 3 is not above the stored 3, which is why the transfer count stays at 1.
    Manager().OnTranslationReply(reply);
    engine_->RunFrames(5);
    EXPECT_EQ(transfer_.calls, 1);
    EXPECT_EQ(Manager().GetValue("menu.start"), "Começar");
}

TEST_F(RemoteUpdateTest, AFailedDownloadStoresNoVersionSoTheNextCheckTriesAgain) {
    transfer_.fail = true;
    const std::string reply =
        R"({"translate_version": 2, "translate_url": "http://example.org/t"})";
    Manager().OnTranslationReply(reply);
    engine_->RunFrames(5);
    EXPECT_EQ(transfer_.calls, 1);
    EXPECT_EQ(Manager().CheckCurrentVersion(), 0);
    EXPECT_EQ(Manager().GetValue("menu.start"), "Iniciar") << "the table is not reloaded";
    transfer_.fail = false;
    // The failure left the stored version at 0, so the same offer of version 2 is still newer and
    // starts a second transfer.
    Manager().OnTranslationReply(reply);
    engine_->RunFrames(5);
    EXPECT_EQ(transfer_.calls, 2);
    EXPECT_EQ(Manager().CheckCurrentVersion(), 2);
}

struct BadTableCase {
    const char* name;
    std::string body;
};

TEST_F(RemoteUpdateTest, ABadNewerTableLeavesTheStoredTableAndItsVersion) {
    const std::string good = "key,pt_br\nmenu.start,Guardado\n";
    std::string random;
    for (int i = 0; i < 4096; ++i) {
        // A fixed formula gives the same bytes in each run, starting with 13 and 252. As 7919 is
        // odd, each block of 256 bytes holds every byte value once, among them zeros, quotes and
        // line breaks.
        random.push_back(static_cast<char>((i * 7919 + 13) % 256));
    }
    // Each body arrives without a transfer error and is turned down for its content or size. The
    // gzip literal contains zero bytes, so its length of 25 is passed along; otherwise the string
    // would end at the first zero. In the last case the run of x alone reaches the bound, and the
    // header and key take it over.
    const std::vector<BadTableCase> cases = {
        {"random bytes", random},
        {"empty body", ""},
        {"gzip body", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9"
                                  "\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00",
                                  25)},
        {"no texts", "key,pt_br,es_pe\nmenu.start,,\n"},
        {"no known language", "key,en\nmenu.start,Start\n"},
        {"larger than the bound",
         "key,pt_br\nmenu.start," +
             std::string(static_cast<std::size_t>(LocalizationManager::kMaxTableBytes), 'x') +
             "\n"},
    };
    int calls = 0;
    for (const BadTableCase& c : cases) {
        // Table, version and the text in memory are set back for each case, so the result of one
        // case cannot hide that of the next.
        Put(data_ / "AppTranslate.csv", good);
        Manager().SaveCurrentVersion(1);
        Manager().OnTranslationReply("timeOut"); // the stored table is in use
        transfer_.body = c.body;
        Manager().OnTranslationReply(
            R"({"translate_version": 5, "translate_url": "https://example.org/t"})");
        engine_->RunFrames(5);
        // The count rises by one in each pass, which shows that the table was fetched and refused
        // afterwards, not skipped.
        EXPECT_EQ(transfer_.calls, ++calls) << c.name;
        EXPECT_EQ(Bytes(data_ / "AppTranslate.csv"), good) << c.name << ": the stored table stays";
        // The new table is first written beside the stored one and takes its place only once
        // accepted; a refused one leaves no file behind.
        EXPECT_FALSE(fs::exists(data_ / "AppTranslate.download.csv")) << c.name;
        EXPECT_EQ(Manager().CheckCurrentVersion(), 1)
            << c.name << ": so the next check tries again";
        EXPECT_EQ(Manager().GetValue("menu.start"), "Guardado") << c.name;
    }
    // A good table then takes the stored one's place, as served.
    transfer_.body = "key,pt_br\r\nmenu.start,Novo\r\n";
    // None of the refused tables moved the version from 1, so the offer of 5 is still newer.
    Manager().OnTranslationReply(
        R"({"translate_version": 5, "translate_url": "https://example.org/t"})");
    engine_->RunFrames(5);
    // The stored file equals the served bytes, carriage returns included; parsing does not rewrite
    // it.
    EXPECT_EQ(Bytes(data_ / "AppTranslate.csv"), transfer_.body);
    EXPECT_EQ(Manager().CheckCurrentVersion(), 5);
    EXPECT_EQ(Manager().GetValue("menu.start"), "Novo");
}

TEST_F(LocalizationManagerTest, AStoredTableLargerThanTheBoundIsNotRead) {
    Start();
    // The wanted row stands near the start, far inside the bound. Reading just the first part of
    // the file would give "Grande", so "Iniciar" shows that the file is skipped as a whole.
    Put(data_ / "AppTranslate.csv",
        "key,pt_br\nmenu.start,Grande\nfill," +
            std::string(static_cast<std::size_t>(LocalizationManager::kMaxTableBytes), 'x'));
    Manager().OnTranslationReply("timeOut");
    EXPECT_EQ(Manager().GetValue("menu.start"), "Iniciar") << "the shipped table stays";
    // A small table in the same place is read at once, so an oversized file does not block later
    // reads.
    Put(data_ / "AppTranslate.csv", "key,pt_br\nmenu.start,Pequeno\n");
    Manager().OnTranslationReply("timeOut");
    EXPECT_EQ(Manager().GetValue("menu.start"), "Pequeno");
}

struct ReplyCase {
    const char* name;
    std::string reply;
};

TEST_F(RemoteUpdateTest, RepliesThatOfferNothingUsableReadTheStoredCopy) {
    // The replies fail at different stages: the ones up to "no version" hold no readable offer,
    // version 0 is not above the stored 0, and the last three do offer a newer version but with an
    // address that is refused. All of them end in the same way, by reading the stored copy if
    // there is one.
    const std::vector<ReplyCase> cases = {
        {"empty", ""},
        {"time-out", "timeOut"},
        {"request error", "request-error: Couldn't connect to server"},
        {"not JSON", "<html>502</html>"},
        {"JSON of the wrong shape", R"([3, "https://example.org/t.csv"])"},
        {"no version", R"({"translate_url": "https://example.org/t.csv"})"},
        {"not newer", R"({"translate_version": 0, "translate_url": "https://example.org/t"})"},
        {"file address refused",
         R"({"translate_version": 9, "translate_url": "file:///etc/passwd"})"},
        {"scheme-less address refused",
         R"({"translate_version": 9, "translate_url": "example.org/t"})"},
        {"address without a host refused",
         R"({"translate_version": 9, "translate_url": "https:///t"})"},
    };
    // The round without a file has to come first, because the table put down in the second round
    // stays for the rest of the test.
    for (const bool stored : {false, true}) {
        if (stored) {
            Put(data_ / "AppTranslate.csv", "key,pt_br\nmenu.start,Guardado\n");
        }
        for (const ReplyCase& c : cases) {
            // Loads the shipped text before each case, so that "Guardado" must come from this
            // reply and not from the one before it.
            Manager().LoadTable(texts_["AppTranslate"]);
            Manager().OnTranslationReply(c.reply);
            engine_->RunFrames(3);
            EXPECT_EQ(Manager().GetValue("menu.start"), stored ? "Guardado" : "Iniciar")
                << c.name << (stored ? " with" : " without") << " a stored copy";
        }
    }
    // Ten replies in two rounds start no transfer and store no version, not even the three that
    // offered 9.
    EXPECT_EQ(transfer_.calls, 0);
    EXPECT_EQ(Manager().CheckCurrentVersion(), 0);
}

TEST_F(LocalizationManagerTest, WebAddressesAreHttpOrHttpsWithAHost) {
    // The scheme is matched without regard to letter case. A scheme with nothing after it has no
    // host, and a space inside the host is refused too.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.org/t.csv", true}, {"HTTP://example.org", true},
        {"ftp://example.org/t.csv", false},  {"file:///tmp/t.csv", false},
        {"javascript:alert(1)", false},      {"https://", false},
        {"http://exa mple.org", false},      {"", false},
    };
    for (const auto& [address, ok] : cases) {
        EXPECT_EQ(LocalizationManager::IsWebAddress(address), ok) << address;
    }
}

TEST_F(LocalizationManagerTest, TheShippedTableHasEveryKeyInBothLanguages) {
    Start();
    // Opened as binary from the source tree, so the line endings reach LoadTable just as they are
    // in the file.
    std::ifstream in(std::string(MUSEUM_SOURCE_ROOT_FOR_TESTS) +
                         "/assets/resources/AppTranslate.csv",
                     std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    engine::ConsoleCapture console;
    Manager().LoadTable(text.str());
    // The capture begins after Start, so these lines come from this load alone. Each of them is a
    // failure, which makes a duplicate key or a stray column in the shipped file show up with its
    // own text.
    for (const auto& line : console.Lines()) {
        ADD_FAILURE() << "the shipped table keeps the table's rules: " << line.text;
    }
    const auto& dictionary = Manager().LanguageDictionary();
    ASSERT_TRUE(dictionary.contains("pt_br"));
    ASSERT_TRUE(dictionary.contains("es_pe"));
    EXPECT_GE(dictionary.at("pt_br").size(), 30u);
    // Equal sizes are needed besides the loop below, which would not notice a key that only es_pe
    // has. Empty cells are not stored, so a key left untranslated in one language also fails here.
    EXPECT_EQ(dictionary.at("pt_br").size(), dictionary.at("es_pe").size());
    for (const auto& [key, value] : dictionary.at("pt_br")) {
        EXPECT_TRUE(dictionary.at("es_pe").contains(key)) << key;
    }
    // Keys the shipped table must not lose: a lookup of a missing key returns the key itself, so
    // the loss would show as a raw name on screen instead of an error.
    for (const char* key : {"menu.presentation", "menu.velmar", "menu.quorind", "menu.tessk",
                            "menu.project", "menu.site", "menu.start", "button.back",
                            "loading.default", "video.play", "text.presentation"}) {
        EXPECT_TRUE(dictionary.at("pt_br").contains(key)) << key;
    }
}

} // namespace
