/*
 * Enciphers and deciphers stored text with AES-CBC, as raw bytes or as Base64. The shared state is
 * one process-wide password and salt behind a mutex. Calls without an explicit key copy that pair,
 * derive a 32-byte key and a 16-byte IV from it by repeated SHA-1, and pass these on to the
 * overloads that take a key. Both directions end in RunCipher, which checks its arguments before
 * it drives OpenSSL. Intermediate hashes and derived keys are overwritten when they go out of
 * scope.
 */
#include "files/SecurityUtils.h"

#include "platform/engine/HexDigit.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace Norvale::Utils {

namespace {

constexpr std::size_t kSha1Length = 20;
// The AES block size. CBC needs an IV of the same length, and it is also the most that padding can
// add to a text.
constexpr std::size_t kBlockLength = 16;
// The base value is hashed 99 times in all before the output blocks are taken.
constexpr int kBaseRehashes = 98;
// EVP_CipherUpdate takes an int length, so large downloads go through in slices.
constexpr std::size_t kCipherSlice = std::size_t{1} << 30;

using Sha1 = std::array<std::uint8_t, kSha1Length>;

// Wipes a hash of the derivation when it goes out of scope, whichever way the call ends.
struct WipedSha1 {
    Sha1 bytes{};
    WipedSha1() = default;
    WipedSha1(const WipedSha1&) = delete;
    WipedSha1& operator=(const WipedSha1&) = delete;
    ~WipedSha1() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Lets unique_ptr free the digest context on every return path, so the early returns of DeriveKey
// need no cleanup.
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// Does the same for the cipher context; freeing it also clears the key material OpenSSL holds
// inside.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// T names only the success type that the caller's result would have had. The message is the fixed
// text passed in, so no OpenSSL detail reaches the caller.
template <class T> base::Result<T, CodecErrorKind> LibraryFailure(const char* what) {
    // Leaving OpenSSL's error queue filled would blame a later, unrelated call.
    ERR_clear_error();
    return base::Result<T, CodecErrorKind>::Fail(CodecErrorKind::Library, what);
}

// Hashes first and second as one joined message. Each call starts with a fresh init, so one
// context can serve the whole derivation, and an empty span adds nothing to the hash. On false,
// the contents of out must not be used.
bool Sha1Of(EVP_MD_CTX* ctx, std::span<const std::uint8_t> first,
            std::span<const std::uint8_t> second, Sha1& out) {
    unsigned int length = 0;
    return EVP_DigestInit_ex2(ctx, EVP_sha1(), nullptr) == 1 &&
           EVP_DigestUpdate(ctx, first.data(), first.size()) == 1 &&
           EVP_DigestUpdate(ctx, second.data(), second.size()) == 1 &&
           EVP_DigestFinal_ex(ctx, out.data(), &length) == 1 && length == kSha1Length;
}

// Only reinterprets the characters, so the span is valid no longer than the text behind it.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The key length alone picks the AES variant. A null return marks an unsupported length, which
// RunCipher reports as an Argument error; derived keys have 32 bytes and so select AES-256.
const EVP_CIPHER* AesCbcForKey(std::size_t keyLength) {
    switch (keyLength) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

base::Result<Bytes, CodecErrorKind> RunCipher(bool encrypt, std::span<const std::uint8_t> input,
                                              std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> iv) {
    const EVP_CIPHER* cipher = AesCbcForKey(key.size());
    if (cipher == nullptr) {
        return base::Result<Bytes, CodecErrorKind>::Fail(CodecErrorKind::Argument,
                                                         "the key must be 16, 24 or 32 bytes long");
    }
    // OpenSSL gets the key and IV as bare pointers and reads as many bytes as the cipher needs, so
    // both lengths must be settled before the setup call.
    if (iv.size() != kBlockLength) {
        return base::Result<Bytes, CodecErrorKind>::Fail(CodecErrorKind::Argument,
                                                         "the IV must be 16 bytes long");
    }
    // Only deciphering has this limit. Empty input is fine when enciphering: the loop below is
    // skipped and the final call alone yields one 16-byte block of padding.
    if (!encrypt && (input.empty() || input.size() % kBlockLength != 0)) {
        return base::Result<Bytes, CodecErrorKind>::Fail(
            CodecErrorKind::Cipher, "the cipher data is not a non-empty multiple of 16 bytes");
    }

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), iv.data(), encrypt ? 1 : 0,
                                   nullptr) != 1) {
        return LibraryFailure<Bytes>("the AES cipher could not be set up");
    }

    // One spare block covers the padding. Enciphering 20 bytes allocates 36: the update writes 16,
    // the final call 16 more, and the result is cut to 32. Enciphering 16 bytes uses all 32
    // allocated.
    Bytes out(input.size() + kBlockLength);
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < input.size(); pos += kCipherSlice) {
        const std::size_t n = std::min(kCipherSlice, input.size() - pos);
        int got = 0;
        if (EVP_CipherUpdate(ctx.get(), out.data() + written, &got, input.data() + pos,
                             static_cast<int>(n)) != 1) {
            OPENSSL_cleanse(out.data(), out.size());
            return LibraryFailure<Bytes>("the AES cipher failed");
        }
        // The count can lag behind the input, because OpenSSL holds back a partial block, and when
        // deciphering also the last full one, until more data or the final call arrives.
        written += static_cast<std::size_t>(got);
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        // Whatever was deciphered under a wrong key is noise and is not handed out.
        OPENSSL_cleanse(out.data(), out.size());
        // A failed final step means different things by direction: when enciphering it is a
        // library fault, when deciphering it is put down to the padding and reported as a Cipher
        // error.
        if (encrypt) {
            return LibraryFailure<Bytes>("the AES cipher failed");
        }
        ERR_clear_error();
        return base::Result<Bytes, CodecErrorKind>::Fail(
            CodecErrorKind::Cipher,
            "the padding is not valid PKCS #7 (wrong password or salt, or damaged data)");
    }
    written += static_cast<std::size_t>(last);
    out.resize(written);
    return out;
}

struct SharedSettings {
    std::mutex mutex;
    CipherSettings settings = CipherSettings::Defaults();
};

// The static is built on first use, and the language makes that safe across threads. Until
// Configure runs, the defaults are in force.
SharedSettings& Shared() {
    static SharedSettings shared;
    return shared;
}

// Returns a copy taken under the lock, so the slow hashing runs unlocked and a concurrent
// Configure cannot mix an old password with a new salt.
CipherSettings CurrentSettings() {
    SharedSettings& shared = Shared();
    std::lock_guard lock(shared.mutex);
    return shared.settings;
}

// Copies of the password and salt are wiped once the key has been derived from them.
void Wipe(CipherSettings& settings) {
    OPENSSL_cleanse(settings.password.data(), settings.password.size());
    OPENSSL_cleanse(settings.salt.data(), settings.salt.size());
}

// Wipes the copied settings before returning, whether or not the derivation succeeded.
base::Result<DerivedKey, CodecErrorKind> DeriveFromCurrentSettings() {
    CipherSettings settings = CurrentSettings();
    auto derived = SecurityUtils::DeriveKey(settings);
    Wipe(settings);
    return derived;
}

} // namespace

DerivedKey::~DerivedKey() {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
}

CipherSettings CipherSettings::Defaults() {
    return CipherSettings{
        "Tm9yZGljUGluZQ",
        {0x5c, 0x13, 0xa7, 0x0e, 0x92, 0x3b, 0xd4, 0x61, 0x08, 0xef, 0x25, 0x7a, 0xc9}};
}

// Tests the password before the salt, so a pair wrong in both is reported for its password. Space
// (0x20) and tilde (0x7e) are the outermost characters accepted; bytes above 0x7f fail whether
// char is signed or not.
base::Result<CipherSettings, CodecErrorKind>
CipherSettings::Make(std::string_view password, std::span<const std::uint8_t> salt) {
    const bool printableAscii = std::all_of(password.begin(), password.end(),
                                            [](char c) { return c >= 0x20 && c <= 0x7e; });
    if (password.size() != PASSWORD_LENGTH || !printableAscii) {
        return base::Result<CipherSettings, CodecErrorKind>::Fail(
            CodecErrorKind::Format, "cipher_password must be 14 printable ASCII characters");
    }
    if (salt.size() != SALT_LENGTH) {
        return base::Result<CipherSettings, CodecErrorKind>::Fail(CodecErrorKind::Format,
                                                                  "cipher_salt must be 13 bytes");
    }
    return CipherSettings{std::string(password), Bytes(salt.begin(), salt.end())};
}

base::Result<CipherSettings, CodecErrorKind> CipherSettings::FromHexSalt(std::string_view password,
                                                                         std::string_view saltHex) {
    auto salt = SecurityUtils::ParseHex(saltHex);
    if (!salt) {
        // Keeps the error kind and puts the setting's name in front, so the message tells which
        // value was malformed.
        return base::Failure<CodecErrorKind>{salt.Error().kind,
                                             "cipher_salt: " + salt.Error().message};
    }
    // Make still checks the length: 26 digits parse to the 13 bytes it wants, while 24 digits
    // parse well but fail here.
    auto settings = Make(password, *salt);
    OPENSSL_cleanse(salt->data(), salt->size());
    return settings;
}

// Takes the settings as they are; the form is checked in the overload below. The old values are
// wiped first because the assignment may release or reuse their storage.
void SecurityUtils::Configure(CipherSettings settings) {
    SharedSettings& shared = Shared();
    std::lock_guard lock(shared.mutex);
    Wipe(shared.settings);
    shared.settings = std::move(settings);
}

// Validation comes before the shared settings are touched, so a rejected pair leaves the previous
// one in force.
base::Result<void, CodecErrorKind> SecurityUtils::Configure(std::string_view password,
                                                            std::span<const std::uint8_t> salt) {
    auto settings = CipherSettings::Make(password, salt);
    if (!settings) {
        return settings.Error();
    }
    Configure(std::move(settings).Value());
    return {};
}

void SecurityUtils::ResetToDefaults() {
    Configure(CipherSettings::Defaults());
}

// Empty text is valid and gives no bytes. Each pair of digits makes one byte, the high digit
// first: \"5c\" is 5 * 16 + 12 = 92.
base::Result<Bytes, CodecErrorKind> SecurityUtils::ParseHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return base::Result<Bytes, CodecErrorKind>::Fail(
            CodecErrorKind::Format, "hexadecimal text has an odd number of digits");
    }
    Bytes out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = engine::HexDigitValue(hex[i]);
        const int low = engine::HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            // The reserve above keeps all bytes in one buffer, so this wipe reaches everything
            // parsed so far.
            OPENSSL_cleanse(out.data(), out.size());
            return base::Result<Bytes, CodecErrorKind>::Fail(
                CodecErrorKind::Format,
                "hexadecimal text has a character that is not a hexadecimal digit");
        }
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

// Depends on nothing but its argument, so equal settings give equal keys. A full run makes 102
// SHA-1 passes: one over password and salt, 98 rehashes and three output blocks.
base::Result<DerivedKey, CodecErrorKind> SecurityUtils::DeriveKey(const CipherSettings& settings) {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx) {
        return LibraryFailure<DerivedKey>("SHA-1 could not be set up");
    }
    WipedSha1 base;
    WipedSha1 next;
    // The password goes in before the salt; swapping them would change every derived key.
    if (!Sha1Of(ctx.get(), AsBytes(settings.password), settings.salt, base.bytes)) {
        return LibraryFailure<DerivedKey>("SHA-1 failed");
    }
    for (int round = 0; round < kBaseRehashes; ++round) {
        if (!Sha1Of(ctx.get(), base.bytes, {}, next.bytes)) {
            return LibraryFailure<DerivedKey>("SHA-1 failed");
        }
        base.bytes = next.bytes;
    }
    // Block 0 is SHA-1 of the base value; block k is SHA-1 of the digits of k and the base.
    WipedSha1 block0;
    WipedSha1 block1;
    WipedSha1 block2;
    // The prefix is the ASCII digit, not a number: block 1 hashes the byte 0x31 followed by the 20
    // base bytes. Block 0 has no prefix at all.
    if (!Sha1Of(ctx.get(), {}, base.bytes, block0.bytes) ||
        !Sha1Of(ctx.get(), AsBytes("1"), base.bytes, block1.bytes) ||
        !Sha1Of(ctx.get(), AsBytes("2"), base.bytes, block2.bytes)) {
        return LibraryFailure<DerivedKey>("SHA-1 failed");
    }

    DerivedKey derived;
    // The 32 key bytes are all 20 of block 0 and the first 12 of block 1; the last 8 of block 1 go
    // unused.
    std::copy_n(block0.bytes.begin(), 20, derived.key.begin());
    std::copy_n(block1.bytes.begin(), 12, derived.key.begin() + 20);
    // The IV restarts inside block 0 instead of continuing after the key; stored files were
    // written this way, so the layout has to stay.
    std::copy_n(block0.bytes.begin() + 8, 8, derived.iv.begin());
    // The IV is thus bytes 8 to 15 of block 0, which also stand in the key, followed by bytes 0 to
    // 7 of block 2.
    std::copy_n(block2.bytes.begin(), 8, derived.iv.begin() + 8);
    return derived;
}

// Derives the key anew on each call, so a change made by Configure takes effect from the next call
// on. A failed derivation is returned before any data is processed.
base::Result<Bytes, CodecErrorKind>
SecurityUtils::Encrypt(std::span<const std::uint8_t> clearBytes) {
    auto derived = DeriveFromCurrentSettings();
    if (!derived) {
        return derived.Error();
    }
    return Encrypt(clearBytes, derived->key, derived->iv);
}

base::Result<Bytes, CodecErrorKind> SecurityUtils::Encrypt(std::span<const std::uint8_t> clearData,
                                                           std::span<const std::uint8_t> key,
                                                           std::span<const std::uint8_t> iv) {
    return RunCipher(true, clearData, key, iv);
}

base::Result<Bytes, CodecErrorKind>
SecurityUtils::Decrypt(std::span<const std::uint8_t> cipherData) {
    auto derived = DeriveFromCurrentSettings();
    if (!derived) {
        return derived.Error();
    }
    return Decrypt(cipherData, derived->key, derived->iv);
}

base::Result<Bytes, CodecErrorKind> SecurityUtils::Decrypt(std::span<const std::uint8_t> cipherData,
                                                           std::span<const std::uint8_t> key,
                                                           std::span<const std::uint8_t> iv) {
    return RunCipher(false, cipherData, key, iv);
}

// A 5-byte text becomes one 16-byte block and then 24 Base64 characters.
base::Result<std::string, CodecErrorKind> SecurityUtils::EncryptBase64(std::string_view plainText) {
    auto cipherBytes = Encrypt(AsBytes(plainText));
    if (!cipherBytes) {
        return cipherBytes.Error();
    }
    return SerializeUtility::Base64EncodeBytes(*cipherBytes);
}

// Undoes EncryptBase64 in reverse order, and the error kind shows which step failed. The last step
// replaces invalid UTF-8, so data that is not text has to go through Decrypt to come back
// unchanged.
base::Result<std::string, CodecErrorKind>
SecurityUtils::DecryptBase64(std::string_view base64EncodedData) {
    auto cipherBytes = SerializeUtility::Base64DecodeBytes(base64EncodedData);
    if (!cipherBytes) {
        return cipherBytes.Error();
    }
    auto clearBytes = Decrypt(*cipherBytes);
    if (!clearBytes) {
        return clearBytes.Error();
    }
    return SerializeUtility::BytesToText(*clearBytes);
}

} // namespace Norvale::Utils
