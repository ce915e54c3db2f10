#pragma once

namespace Norvale::Utils {

// Why a text or cipher conversion failed; callers such as the file store branch on it. The
// conversions return base::Result<T, CodecErrorKind>, whose message never contains the data,
// key, IV, password or salt.
enum class CodecErrorKind {
    Format,   // The text is not valid Base64, or a setting is not in its documented form.
    Cipher,   // The cipher data has a wrong length or padding (often a wrong password or salt).
    Argument, // A key or IV has the wrong size.
    Library,  // The crypto library refused an operation it should accept.
};

} // namespace Norvale::Utils
