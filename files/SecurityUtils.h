#pragma once

#include "files/CodecErrorKind.h"
#include "files/SerializeUtility.h"
#include "platform/base/Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Norvale::Utils {

// The two settings of the stored-text cipher. A text enciphered with one pair deciphers only
// with the same pair, so stored files stay readable only while the settings stay the same.
struct CipherSettings {
    static constexpr std::size_t PASSWORD_LENGTH = 14;
    static constexpr std::size_t SALT_LENGTH = 13;

    std::string password;
    Bytes salt;

    // The settings every build of the app has shipped with.
    static CipherSettings Defaults();
    // Checks the documented form: 14 printable ASCII characters and 13 salt bytes.
    static base::Result<CipherSettings, CodecErrorKind> Make(std::string_view password,
                                                             std::span<const std::uint8_t> salt);
    // As Make, with the salt written in hexadecimal (the form of the `cipher_salt` setting).
    static base::Result<CipherSettings, CodecErrorKind> FromHexSalt(std::string_view password,
                                                                    std::string_view saltHex);
};

// The key and IV derived from the settings; the bytes are wiped when it goes away.
struct DerivedKey {
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 16> iv{};

    DerivedKey() = default;
    DerivedKey(const DerivedKey&) = default;
    DerivedKey& operator=(const DerivedKey&) = default;
    ~DerivedKey();
};

// The stored-text cipher: AES in CBC mode with PKCS #7 padding under a key and IV derived from
// the settings. Nothing is kept between calls apart from the settings, so every operation may
// run on any thread. Failures come back with a CodecErrorKind and never hold secret bytes.
class SecurityUtils {
public:
    SecurityUtils() = delete;

    // Replaces the process-wide settings; meant to run once at start, before the first call.
    static void Configure(CipherSettings settings);
    static base::Result<void, CodecErrorKind> Configure(std::string_view password,
                                                        std::span<const std::uint8_t> salt);
    // Goes back to CipherSettings::Defaults().
    static void ResetToDefaults();

    // Parses hexadecimal digits (either case, no separators) into bytes; a Format error names
    // the fault but never echoes the text.
    static base::Result<Bytes, CodecErrorKind> ParseHex(std::string_view hex);

    // The derivation is a published construction (PBKDF1 with SHA-1 and 100 rounds, extended by
    // numbered hashes); its odd IV layout is kept because stored files depend on it.
    static base::Result<DerivedKey, CodecErrorKind> DeriveKey(const CipherSettings& settings);

    // Enciphers under the key and IV derived from the current settings: 16 * (n / 16 + 1) bytes.
    static base::Result<Bytes, CodecErrorKind> Encrypt(std::span<const std::uint8_t> clearBytes);
    // Enciphers with a 16, 24 or 32 byte key (AES-128, -192, -256) and a 16 byte IV.
    static base::Result<Bytes, CodecErrorKind> Encrypt(std::span<const std::uint8_t> clearData,
                                                       std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> iv);
    // A Cipher error unless the data is a non-empty multiple of 16 bytes with valid padding.
    static base::Result<Bytes, CodecErrorKind> Decrypt(std::span<const std::uint8_t> cipherData);
    static base::Result<Bytes, CodecErrorKind> Decrypt(std::span<const std::uint8_t> cipherData,
                                                       std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> iv);

    // Base64 of Encrypt of the UTF-8 bytes of the text: the enciphered stored-text form.
    static base::Result<std::string, CodecErrorKind> EncryptBase64(std::string_view plainText);
    // A Format error for text that is not Base64, a Cipher error for bytes that do not decipher.
    static base::Result<std::string, CodecErrorKind>
    DecryptBase64(std::string_view base64EncodedData);
};

} // namespace Norvale::Utils
