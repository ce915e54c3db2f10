/*
 * Checks password-based AES encryption against pinned keys, IVs and cipher texts, so a change to
 * the stored format fails even when encryption and decryption still agree with each other. Text
 * goes through the cipher and then Base64, and the reverse path reports which of the two stages
 * refused the input. The forms without a key use settings shared by the whole process, so a test
 * that changes them must put the defaults back before the next one runs. Explicit keys and IVs,
 * and settings built from text, are tested for both the accepted sizes and the refused ones.
 */
#include "files/SecurityUtils.h"

#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace {

using Norvale::Utils::Bytes;
using Norvale::Utils::CipherSettings;
using Norvale::Utils::CodecErrorKind;
using Norvale::Utils::SecurityUtils;
using Norvale::Utils::SerializeUtility;

// The vectors below come from tests/files/make_cipher_vectors.py (hashlib and the openssl
// command line), not from this code, so they pin the format other builds wrote.
constexpr const char* kDefaultKeyHex =
    "32616acc6a712a20f2564ed5a84648adca63ddf96297c31211736caaca7b868f";
// An IV is 16 bytes (32 hex digits) and a key 32 bytes (64 hex digits).
constexpr const char* kDefaultIvHex = "f2564ed5a84648adbe08c2447944fd6c";
constexpr const char* kOtherPassword = "AnotherPasswd!";
constexpr const char* kOtherKeyHex =
    "3efaa8d1a6259424aa54e3b177ad0c4f2dbe4c4955105808555dda66199d360f";
constexpr const char* kOtherIvHex = "aa54e3b177ad0c4fd2cabfc5c98b91a1";

// Writes the high half of each byte first, so 0xf2 becomes "f2". The digits are lower case because
// the results are compared as strings with the lower-case constants in this file.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Text that does not parse is recorded as a test failure and yields empty bytes, so the caller
// goes on without reading a missing result.
Bytes FromHex(const std::string& hex) {
    auto bytes = SecurityUtils::ParseHex(hex);
    EXPECT_TRUE(bytes) << hex;
    return bytes ? *bytes : Bytes{};
}

// Takes every char of the string as one byte, NUL included, so UTF-8 text passes through
// unchanged.
Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Puts other settings in place for one test and restores the defaults afterwards.
class ScopedSettings {
public:
    explicit ScopedSettings(CipherSettings settings) {
        // The settings belong to the process and not to this object, so they apply to every later
        // call that names no key.
        SecurityUtils::Configure(std::move(settings));
    }
    // A copy would reset the settings when it is destroyed, while the original is still meant to
    // be in force.
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;
    // Runs as well when a failed ASSERT leaves the test early. It restores the defaults and not
    // the previous settings, so an inner scope would also end the effect of an outer one.
    ~ScopedSettings() { SecurityUtils::ResetToDefaults(); }
};

// Keeps the default salt, so that any difference in the results comes from the password alone.
CipherSettings OtherSettings() {
    auto settings = CipherSettings::Make(kOtherPassword, CipherSettings::Defaults().salt);
    EXPECT_TRUE(settings);
    return *settings;
}

TEST(SecurityUtilsTest, DerivesTheKnownKeyAndIv) {
    const struct {
        const char* name;
        CipherSettings settings;
        const char* keyHex;
        const char* ivHex;
    } cases[] = {
        {"default settings", CipherSettings::Defaults(), kDefaultKeyHex, kDefaultIvHex},
        {"other password", OtherSettings(), kOtherKeyHex, kOtherIvHex},
    };
    for (const auto& c : cases) {
        // The settings are passed in directly, so both rows run without touching the shared ones.
        auto derived = SecurityUtils::DeriveKey(c.settings);
        ASSERT_TRUE(derived) << c.name;
        EXPECT_EQ(Hex(derived->key), c.keyHex) << c.name;
        EXPECT_EQ(Hex(derived->iv), c.ivHex) << c.name;
        // The IV restarts inside the first hash block, so it repeats bytes 8 to 15 of the key.
        EXPECT_TRUE(
            std::equal(derived->iv.begin(), derived->iv.begin() + 8, derived->key.begin() + 8))
            << c.name;
    }
}

// Each direction is compared with the pinned text by itself, so matching mistakes in both cannot
// cancel out. Lengths count UTF-8 bytes: the non-ASCII row has 25 bytes and fills 32 bytes of
// cipher text, which is 44 Base64 characters.
TEST(SecurityUtilsTest, EncryptBase64MatchesPinnedCipherTexts) {
    const struct {
        const char* name;
        std::string text;
        std::string base64;
    } cases[] = {
        {"empty text", "", "2EyBaEonZLH/wlLIlktEpA=="},
        {"version string", "1.0.3", "3sipKlkCjcYvUcDw8v3O+g=="},
        {"exactly 16 bytes", "0123456789abcdef", "Fm3py7CDww4RkoR9dqVM7XCTk3pCPs5R8SmJfI9D1S4="},
        {"non-ASCII", "Olá, coração! 鳥 🐦", "GkzGwhbXCP349VQnjN8fauSYF+3xZSUVq8CiyEAJWJc="},
        {"translation version", "42", "OWNzuOWejYydY+pCTCSWww=="},
    };
    for (const auto& c : cases) {
        auto encrypted = SecurityUtils::EncryptBase64(c.text);
        // A failed ASSERT returns from the whole test, so the result is dereferenced only when it
        // holds a value. The rows after it are then not run.
        ASSERT_TRUE(encrypted) << c.name << ": " << encrypted.Error().message;
        EXPECT_EQ(*encrypted, c.base64) << c.name;
        auto decrypted = SecurityUtils::DecryptBase64(c.base64);
        ASSERT_TRUE(decrypted) << c.name << ": " << decrypted.Error().message;
        EXPECT_EQ(*decrypted, c.text) << c.name;
    }
}

// At least one byte of padding is added, so the length is (n / 16 + 1) * 16. 15 bytes still fit in
// 16, 16 bytes need a second block and give 32, and 1000 gives 63 * 16 = 1008.
TEST(SecurityUtilsTest, CipherLengthIsTheNextWholeBlock) {
    const struct {
        std::size_t clearLength;
        std::size_t cipherLength;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}, {1000, 1008}};
    for (const auto& c : cases) {
        auto encrypted = SecurityUtils::Encrypt(Bytes(c.clearLength, 0x41));
        ASSERT_TRUE(encrypted) << c.clearLength;
        EXPECT_EQ(encrypted->size(), c.cipherLength) << "clear length " << c.clearLength;
    }
}

TEST(SecurityUtilsTest, RoundTripsAndIsDeterministic) {
    // The lengths lie on both sides of a block boundary. The NUL row passes its length, because a
    // string built from the bare literal would end after "a".
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"ASCII", "1.2.7"},
        {"16 bytes", "abcdefghijklmnop"},
        {"17 bytes", "abcdefghijklmnopq"},
        {"non-ASCII", "Tessk, Quorind e Velmar: ação, pássaros, 花"},
        {"long", std::string(5000, 'x')},
        {"NUL inside", std::string("a\0b", 3)},
    };
    for (const auto& [name, text] : cases) {
        auto first = SecurityUtils::EncryptBase64(text);
        auto second = SecurityUtils::EncryptBase64(text);
        ASSERT_TRUE(first && second) << name;
        // Holds because the IV is derived from the settings and not drawn anew for each call. The
        // pinned cipher texts in the other tests depend on this.
        EXPECT_EQ(*first, *second) << name;
        auto back = SecurityUtils::DecryptBase64(*first);
        ASSERT_TRUE(back) << name << ": " << back.Error().message;
        EXPECT_EQ(*back, text) << name;

        // The byte forms skip Base64 and the conversion to text, so a failure here points at the
        // cipher itself.
        auto cipherBytes = SecurityUtils::Encrypt(AsBytes(text));
        ASSERT_TRUE(cipherBytes) << name;
        auto clearBytes = SecurityUtils::Decrypt(*cipherBytes);
        ASSERT_TRUE(clearBytes) << name;
        EXPECT_EQ(*clearBytes, AsBytes(text)) << name;
    }
}

// Format means the Base64 stage refused the text, Cipher that it decoded but could not be
// decrypted. Empty text is valid Base64 for zero bytes and fails only in the second stage, since
// even an empty clear text takes 16 bytes. The first block of the longer cipher text has a valid
// length, but decrypts to text ending in "f" (0x66) where padding should be.
TEST(SecurityUtilsTest, DecryptBase64FailsWithoutCrashing) {
    const struct {
        const char* name;
        std::string input;
        CodecErrorKind kind;
    } cases[] = {
        {"not Base64", "this is not base64!", CodecErrorKind::Format},
        {"Base64 with a wrong length", "2EyBaEonZLH/wlLIlktEpA=", CodecErrorKind::Format},
        {"empty text", "", CodecErrorKind::Cipher},
        // Plain Base64 of a text whose length is no multiple of 16 is what lets the file store
        // fall back to plain reading.
        {"plain Base64 of \"version\"", SerializeUtility::Base64Encode("version"),
         CodecErrorKind::Cipher},
        {"plain Base64 of 15 bytes", SerializeUtility::Base64Encode("fifteen bytes!!"),
         CodecErrorKind::Cipher},
        {"first block of a longer cipher text", "Fm3py7CDww4RkoR9dqVM7Q==", CodecErrorKind::Cipher},
        {"cipher text of another password", "f0QU8jDksoZ8Iq7jzCBtkl==", CodecErrorKind::Cipher},
    };
    for (const auto& c : cases) {
        auto result = SecurityUtils::DecryptBase64(c.input);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.Error().kind, c.kind) << c.name << ": " << result.Error().message;
    }
}

TEST(SecurityUtilsTest, AnotherPasswordGivesAnotherCipherText) {
    auto defaultCipher = SecurityUtils::EncryptBase64("1.0.3");
    ASSERT_TRUE(defaultCipher);
    // The default cipher text has to be made before this line, because from here to the end of the
    // test both directions use the other password.
    ScopedSettings other(OtherSettings());
    auto otherCipher = SecurityUtils::EncryptBase64("1.0.3");
    ASSERT_TRUE(otherCipher);
    EXPECT_EQ(*otherCipher, "f0QU8jDksoZ8Iq7jzCBtkl==");
    EXPECT_NE(*otherCipher, *defaultCipher);
    auto crossRead = SecurityUtils::DecryptBase64(*defaultCipher);
    ASSERT_FALSE(crossRead);
    EXPECT_EQ(crossRead.Error().kind, CodecErrorKind::Cipher);
}

// 16 key bytes select AES-128 and 24 select AES-192, while the derived keys have 32. The 7 bytes
// of clear text fit in one block, hence 32 hex digits of output.
TEST(SecurityUtilsTest, GivenKeyFormsChooseTheAesVariantByKeyLength) {
    const Bytes iv = FromHex("0f0e0d0c0b0a09080706050403020100");
    const struct {
        const char* name;
        Bytes key;
        const char* cipherHex;
    } cases[] = {
        {"AES-128", FromHex("000102030405060708090a0b0c0d0e0f"),
         "3e6d974d1e62348f91c065a9e18f774b"},
        {"AES-192", FromHex("000102030405060708090a0b0c0d0e0f1011121314151617"),
         "5c4fb8ed8a0e27e40b29c81d6ac7c1b4"},
    };
    for (const auto& c : cases) {
        auto encrypted = SecurityUtils::Encrypt(AsBytes("version"), c.key, iv);
        ASSERT_TRUE(encrypted) << c.name;
        EXPECT_EQ(Hex(*encrypted), c.cipherHex) << c.name;
        auto decrypted = SecurityUtils::Decrypt(*encrypted, c.key, iv);
        ASSERT_TRUE(decrypted) << c.name;
        EXPECT_EQ(*decrypted, AsBytes("version")) << c.name;
    }
}

TEST(SecurityUtilsTest, GivenKeyFormsRejectWrongSizes) {
    // A whole block, so Decrypt cannot refuse the data for its length and the error has to come
    // from the key or the IV.
    const Bytes block(16, 0);
    const struct {
        const char* name;
        Bytes key;
        Bytes iv;
    } cases[] = {
        {"empty key", {}, Bytes(16, 1)},
        {"20 byte key", Bytes(20, 1), Bytes(16, 1)},
        {"33 byte key", Bytes(33, 1), Bytes(16, 1)},
        {"empty IV", Bytes(32, 1), {}},
        {"8 byte IV", Bytes(32, 1), Bytes(8, 1)},
    };
    // The rows with a bad IV have a valid 32 byte key, and those with a bad key a valid 16 byte
    // IV, so each row breaks one rule only.
    for (const auto& c : cases) {
        auto encrypted = SecurityUtils::Encrypt(block, c.key, c.iv);
        ASSERT_FALSE(encrypted) << c.name;
        EXPECT_EQ(encrypted.Error().kind, CodecErrorKind::Argument) << c.name;
        auto decrypted = SecurityUtils::Decrypt(block, c.key, c.iv);
        ASSERT_FALSE(decrypted) << c.name;
        EXPECT_EQ(decrypted.Error().kind, CodecErrorKind::Argument) << c.name;
    }
}

TEST(SecurityUtilsTest, SettingsFromTextAcceptTheDocumentedForm) {
    // The salt is in upper case here, which must give the same 13 bytes as lower-case digits.
    auto settings = CipherSettings::FromHexSalt("Tm9yZGljUGluZQ", "5C13A70E923BD46108EF257AC9");
    ASSERT_TRUE(settings) << settings.Error().message;
    EXPECT_EQ(settings->password, CipherSettings::Defaults().password);
    EXPECT_EQ(settings->salt, CipherSettings::Defaults().salt);
}

TEST(SecurityUtilsTest, SettingsInTheWrongFormAreRefusedWithoutEchoingThem) {
    // Most rows miss the form by one property. The non-ASCII password is 12 ASCII characters and
    // one two-byte character, so its 14 bytes have the right length and only the character set is
    // wrong.
    const struct {
        const char* name;
        std::string password;
        std::string saltHex;
    } cases[] = {
        {"salt with a non-hex digit", "Tm9yZGljUGluZQ", "5c13a70e923bd46108ef257azz"},
        {"salt with an odd number of digits", "Tm9yZGljUGluZQ", "5c13a70e923bd46108ef257ac"},
        {"salt with separators", "Tm9yZGljUGluZQ", "5c:13:a7:0e:92:3b:d4:61:08:ef:25:7a:c9"},
        {"salt of 12 bytes", "Tm9yZGljUGluZQ", "5c13a70e923bd46108ef257a"},
        {"empty salt", "Tm9yZGljUGluZQ", ""},
        {"password of 13 characters", "Tm9yZGljUGluZ", "5c96df97cddbe57f453b3c4be9"},
        {"password of 15 characters", "Tm9yZGljUGluZQQ", "5c96df97cddbe57f453b3c4be9"},
        {"non-ASCII password", "Tm9yZGljUGlu\xC3\xA7", "5c96df97cddbe57f453b3c4be9"},
    };
    for (const auto& c : cases) {
        auto settings = CipherSettings::FromHexSalt(c.password, c.saltHex);
        ASSERT_FALSE(settings) << c.name;
        EXPECT_EQ(settings.Error().kind, CodecErrorKind::Format) << c.name;
        const std::string& message = settings.Error().message;
        EXPECT_EQ(message.find(c.password), std::string::npos) << c.name;
        // An empty string is found at position 0 of any message, so the row with the empty salt
        // would fail without this condition.
        if (!c.saltHex.empty()) {
            EXPECT_EQ(message.find(c.saltHex), std::string::npos) << c.name;
        }
    }
}

TEST(SecurityUtilsTest, ConfigureRefusesTheWrongFormAndKeepsTheSettings) {
    auto refused = SecurityUtils::Configure("short", CipherSettings::Defaults().salt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().kind, CodecErrorKind::Format);
    // Encrypting under the shared settings shows which ones are in force: the pinned default text
    // must still come out after the refusal.
    auto encrypted = SecurityUtils::EncryptBase64("1.0.3");
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(*encrypted, "3sipKlkCjcYvUcDw8v3O+g==");
}

} // namespace
