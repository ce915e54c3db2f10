/*
 * Loads font files through FreeType and renders glyphs on demand into 8-bit masks with pixel
 * metrics. Load opens up to four faces and fills one slot per style, marking what has to be
 * synthesised when a style has no face of its own. GetGlyph looks in the cache first and calls
 * Render on a miss; GetLineMetrics caches in the same way. All of them share the faces, whose
 * current pixel size is tracked to avoid setting it again.
 */
#include "platform/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/ui/detail/Utf8.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

namespace {

// The slant FreeType itself uses for synthetic obliques, about 12 degrees (16.16 fixed point).
constexpr FT_Fixed kObliqueShear = 0x0366a;

std::string FreeTypeErrorText(FT_Error error) {
    switch (error) {
    case FT_Err_Cannot_Open_Resource:
        return "cannot open the file";
    case FT_Err_Unknown_File_Format:
        return "not a font file FreeType knows";
    case FT_Err_Invalid_File_Format:
        return "broken or invalid font file";
    case FT_Err_Out_Of_Memory:
        return "out of memory";
    default:
        break;
    }
    const char* text = FT_Error_String(error);
    // FT_Error_String returns null when FreeType was built without its error texts, so the number
    // is the fallback.
    return text != nullptr ? std::string(text) : "FreeType error " + std::to_string(error);
}

// Packs the three parts into separate bit ranges: the character in the low 21 bits, enough for
// 0x10ffff, the size from bit 21 and the style from bit 40. Character 65 at size 32 gives 65 + 32
// * 2097152 = 67108929 before the style is added.
std::uint64_t GlyphKey(char32_t ch, int size, FontStyle style) {
    return static_cast<std::uint64_t>(ch) | (static_cast<std::uint64_t>(size) << 21) |
           (static_cast<std::uint64_t>(style) << 40);
}

std::uint32_t MetricsKey(int size, FontStyle style) {
    return static_cast<std::uint32_t>(size) | (static_cast<std::uint32_t>(style) << 16);
}

// FreeType measures in 1/64 pixel. 96 units, or 1.5 pixels, give 128 >> 6 = 2, while 95 give 1.
int RoundPixels(FT_Pos value) {
    return static_cast<int>((value + 32) >> 6);
}
// Rounds up: 65 units give 128 >> 6 = 2, and exactly 64 stay at 1.
int CeilPixels(FT_Pos value) {
    return static_cast<int>((value + 63) >> 6);
}

struct FaceSlot {
    FT_Face face = nullptr;
    bool syntheticBold = false;
    bool syntheticItalic = false;
};

} // namespace

// Owns the FreeType library, the opened faces and both caches. Several slots may point at one
// face, so ownedFaces lists each opened face once and the destructor frees from there.
struct Font::Impl {
    FT_Library library = nullptr;
    std::vector<FT_Face> ownedFaces;
    std::array<FaceSlot, 4> slots;
    std::unordered_map<FT_Face, int> currentSize;
    // Node-based, so glyph pointers handed out survive later insertions.
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    std::unordered_map<std::uint32_t, LineMetrics> metrics;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        // The faces go before the library, because FT_Done_FreeType destroys the faces still open
        // and would leave these pointers dangling.
        for (FT_Face face : ownedFaces) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    base::Result<FT_Face> Open(const std::string& path) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            return base::Result<FT_Face>::Fail("font file not found: '" + path + "'");
        }
        FT_Face face = nullptr;
        const FT_Error error = FT_New_Face(library, path.c_str(), 0, &face);
        if (error != 0) {
            return base::Result<FT_Face>::Fail("cannot load font '" + path +
                                               "': " + FreeTypeErrorText(error));
        }
        if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) {
            // The face is not in ownedFaces yet, so it has to be closed here or it would stay open
            // until the library ends.
            FT_Done_Face(face);
            return base::Result<FT_Face>::Fail("font '" + path + "' has no scalable outlines");
        }
        ownedFaces.push_back(face);
        return face;
    }

    const FaceSlot& Slot(FontStyle style) const { return slots[static_cast<std::size_t>(style)]; }

    bool SetSize(FT_Face face, int size) {
        // A face seen for the first time gets 0 here, which matches no request since the callers
        // reject sizes below 1.
        int& current = currentSize[face];
        if (current == size) {
            return true;
        }
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
            // Forgets the size after a failure, so the next call sets it again instead of trusting
            // a stale value.
            current = 0;
            return false;
        }
        current = size;
        return true;
    }

    // Loads, styles and rasterises one character and stores it in the cache. The face has a single
    // glyph slot that the next load overwrites, so the pixels are copied out. Returns null on
    // failure and caches nothing.
    const Glyph* Render(char32_t ch, int size, FontStyle style) {
        const FaceSlot& slot = Slot(style);
        if (!SetSize(slot.face, size)) {
            return nullptr;
        }
        // A character the font lacks gives index 0, the font's missing-glyph shape, which is
        // rendered and cached like any other.
        const FT_UInt index = FT_Get_Char_Index(slot.face, ch);
        if (FT_Load_Glyph(slot.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
            return nullptr;
        }
        FT_GlyphSlot g = slot.face->glyph;
        FT_Pos advance = g->advance.x;
        if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (slot.syntheticBold) {
                // The stroke FreeType's own emboldening uses: a 24th of the em.
                const FT_Pos strength = static_cast<FT_Pos>(size) * 64 / 24;
                // The outline must change before FT_Render_Glyph turns it into a bitmap. At size
                // 48 the strength is 48 * 64 / 24 = 128 units, or 2 pixels, and the advance grows
                // by as much to keep the spacing.
                FT_Outline_Embolden(&g->outline, strength);
                advance += strength;
            }
            if (slot.syntheticItalic) {
                // Shifts each point right by about 0.21 of its height above the baseline; the
                // advance stays as it was.
                FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
                FT_Outline_Transform(&g->outline, &shear);
            }
        }
        if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) {
            return nullptr;
        }
        Glyph glyph;
        glyph.info.character = ch;
        glyph.info.size = size;
        glyph.info.style = style;
        glyph.info.advance = RoundPixels(advance);
        const FT_Bitmap& bitmap = g->bitmap;
        const int width = static_cast<int>(bitmap.width);
        const int rows = static_cast<int>(bitmap.rows);
        glyph.info.minX = g->bitmap_left;
        glyph.info.maxX = g->bitmap_left + width;
        glyph.info.maxY = g->bitmap_top;
        // With a top of 10 and 14 rows the box ends at -4, four pixels below the baseline.
        glyph.info.minY = g->bitmap_top - rows;
        // A space has no pixels: its mask stays empty, but the glyph is still cached for its
        // advance.
        if (width > 0 && rows > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            glyph.mask.width = width;
            glyph.mask.height = rows;
            glyph.mask.coverage.resize(static_cast<std::size_t>(width) * rows);
            for (int y = 0; y < rows; ++y) {
                const unsigned char* src =
                    bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
                std::copy(src, src + width,
                          glyph.mask.coverage.begin() + static_cast<std::ptrdiff_t>(y) * width);
            }
        }
        auto [it, inserted] = glyphs.emplace(GlyphKey(ch, size, style), std::move(glyph));
        return &it->second;
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

base::Result<std::shared_ptr<Font>> Font::Load(const std::string& path) {
    return Load(Files{path, {}, {}, {}});
}

base::Result<std::shared_ptr<Font>> Font::Load(const Files& files) {
    using R = base::Result<std::shared_ptr<Font>>;
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        // Tells the destructor that there is no library to shut down.
        impl->library = nullptr;
        return R::Fail("cannot start FreeType");
    }
    auto regular = impl->Open(files.regular);
    if (!regular) {
        return R::Fail(regular.ErrorText());
    }
    FT_Face bold = nullptr;
    // An empty path means the style is synthesised, but a path that is given and cannot be opened
    // fails the whole load. Impl then frees the faces opened so far.
    if (!files.bold.empty()) {
        auto opened = impl->Open(files.bold);
        if (!opened) {
            return R::Fail(opened.ErrorText());
        }
        bold = opened.Value();
    }
    FT_Face italic = nullptr;
    if (!files.italic.empty()) {
        auto opened = impl->Open(files.italic);
        if (!opened) {
            return R::Fail(opened.ErrorText());
        }
        italic = opened.Value();
    }
    FT_Face boldItalic = nullptr;
    if (!files.boldItalic.empty()) {
        auto opened = impl->Open(files.boldItalic);
        if (!opened) {
            return R::Fail(opened.ErrorText());
        }
        boldItalic = opened.Value();
    }

    FT_Face base = regular.Value();
    impl->slots[static_cast<std::size_t>(FontStyle::Normal)] = {base, false, false};
    impl->slots[static_cast<std::size_t>(FontStyle::Bold)] =
        bold != nullptr ? FaceSlot{bold, false, false} : FaceSlot{base, true, false};
    impl->slots[static_cast<std::size_t>(FontStyle::Italic)] =
        italic != nullptr ? FaceSlot{italic, false, false} : FaceSlot{base, false, true};
    // Prefer the closest real face, synthesising only what it lacks.
    FaceSlot boldItalicSlot{base, true, true};
    if (boldItalic != nullptr) {
        boldItalicSlot = {boldItalic, false, false};
    } else if (italic != nullptr) {
        boldItalicSlot = {italic, true, false};
    } else if (bold != nullptr) {
        boldItalicSlot = {bold, false, true};
    }
    impl->slots[static_cast<std::size_t>(FontStyle::BoldAndItalic)] = boldItalicSlot;
    return std::shared_ptr<Font>(new Font(std::move(impl)));
}

base::Result<std::shared_ptr<Font>> Font::LoadDefault() {
    std::error_code ec;
    // A missing style file becomes an empty path, so Load synthesises that style. The regular path
    // is passed on unchecked, so its absence is reported as an error.
    const auto present = [&ec](const char* path) {
        return std::filesystem::is_regular_file(path, ec) ? std::string(path) : std::string();
    };
    return Load(Files{kDefaultRegularPath, present(kDefaultBoldPath), present(kDefaultItalicPath),
                      present(kDefaultBoldItalicPath)});
}

void Font::RequestCharacters(std::string_view text, int size, FontStyle style) {
    if (size < 1 || size > kMaxSize) {
        return;
    }
    for (char32_t ch : detail::DecodeUtf8(text)) {
        // Called only to fill the cache; the returned pointer is not needed.
        GetGlyph(ch, size, style);
    }
}

// Reads the cache without rendering, so it returns false until GetGlyph or RequestCharacters has
// produced this character at the same size and style.
bool Font::GetCharacterInfo(char32_t ch, int size, FontStyle style, CharacterInfo& info) const {
    const auto it = impl_->glyphs.find(GlyphKey(ch, size, style));
    if (it == impl_->glyphs.end()) {
        return false;
    }
    info = it->second.info;
    return true;
}

const Glyph* Font::GetGlyph(char32_t ch, int size, FontStyle style) {
    if (size < 1 || size > kMaxSize || ch > 0x10ffff) {
        return nullptr;
    }
    const auto it = impl_->glyphs.find(GlyphKey(ch, size, style));
    if (it != impl_->glyphs.end()) {
        return &it->second;
    }
    // A failed render is not remembered, so the next request tries again.
    return impl_->Render(ch, size, style);
}

bool Font::HasCharacter(char32_t ch, FontStyle style) const {
    return FT_Get_Char_Index(impl_->Slot(style).face, ch) != 0;
}

Font::LineMetrics Font::GetLineMetrics(int size, FontStyle style) {
    if (size < 1 || size > kMaxSize) {
        return {};
    }
    const std::uint32_t key = MetricsKey(size, style);
    if (const auto it = impl_->metrics.find(key); it != impl_->metrics.end()) {
        return it->second;
    }
    const FaceSlot& slot = impl_->Slot(style);
    if (!impl_->SetSize(slot.face, size)) {
        return {};
    }
    const FT_Size_Metrics& m = slot.face->size->metrics;
    LineMetrics result;
    result.ascent = CeilPixels(m.ascender);
    // FreeType gives the descender as negative below the baseline. -272 units become 272, and (272
    // + 63) >> 6 = 5 pixels.
    result.descent = CeilPixels(-m.descender);
    // Rounding up ascent and descent separately can exceed the font's own height, so the line is
    // made tall enough to hold both.
    result.lineHeight = std::max(CeilPixels(m.height), result.ascent + result.descent);
    impl_->metrics.emplace(key, result);
    return result;
}

std::size_t Font::RenderedCharacterCount() const {
    // Counts one entry per combination of character, size and style, not per distinct character.
    return impl_->glyphs.size();
}

} // namespace ui
