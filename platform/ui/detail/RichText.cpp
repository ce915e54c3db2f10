/*
 * Turns text with b, i, color and size tags into a list of characters that each carry their own
 * size, style and colour. ParseRichText does it in three passes: Tokenize cuts the text into tags
 * and single characters, PairTags marks the tags that belong together, and a last walk applies the
 * marked tags and emits the rest as text. A tag that is unknown, malformed or unmatched therefore
 * stays visible as written. PlainText skips all of this and gives every character the base style.
 */
#include "platform/ui/detail/RichText.h"

#include "platform/ui/Font.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ui::detail {

namespace {

enum class TagKind { Bold, Italic, Color, Size };

// The range from begin up to, but not including, end refers to the source text, so an unmatched
// tag can still be emitted as written. Color and size mean something only on an opening tag of
// that kind.
struct Token {
    bool isTag = false;
    bool closing = false;
    bool matched = false;
    TagKind tag = TagKind::Bold;
    std::size_t begin = 0;
    std::size_t end = 0;
    Color color;
    int size = 0;
};

// Refusing non-ASCII text matters because the cast would cut the value short: U+0162 would become
// 0x62, the letter b, and pass for a tag.
std::optional<std::string> Narrow(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        if (ch >= 0x80) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(ch));
    }
    return out;
}

// The length test keeps a lone quote from serving as both ends. The result points into the
// caller's text and must not outlive it.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Accepts plain digits only, without sign or spaces. The limit of five keeps the sum at 99999 or
// less, so it cannot overflow before the range check.
std::optional<int> ParseSize(std::string_view value) {
    if (value.empty() || value.size() > 5) {
        return std::nullopt;
    }
    int size = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        size = size * 10 + (c - '0');
    }
    if (size < 1 || size > Font::kMaxSize) {
        return std::nullopt;
    }
    return size;
}

// Reads the text between '<' and '>' as a tag; empty when it is not one this parser knows.
std::optional<Token> ParseTag(std::u32string_view inner) {
    const std::optional<std::string> ascii = Narrow(inner);
    if (!ascii) {
        return std::nullopt;
    }
    const std::string_view body = *ascii;
    Token token;
    token.isTag = true;
    // Names must match exactly, so a capital B or a space inside the brackets makes the tag
    // ordinary text.
    if (body == "b" || body == "/b") {
        token.tag = TagKind::Bold;
        token.closing = body[0] == '/';
        return token;
    }
    if (body == "i" || body == "/i") {
        token.tag = TagKind::Italic;
        token.closing = body[0] == '/';
        return token;
    }
    if (body == "/color") {
        token.tag = TagKind::Color;
        token.closing = true;
        return token;
    }
    if (body == "/size") {
        token.tag = TagKind::Size;
        token.closing = true;
        return token;
    }
    constexpr std::string_view kColor = "color=";
    if (body.starts_with(kColor)) {
        const std::string_view value = Unquote(body.substr(kColor.size()));
        std::optional<Color> color = Color::Parse(value);
        if (!color) {
            color = Color::FromName(value);
        }
        if (!color) {
            return std::nullopt;
        }
        token.tag = TagKind::Color;
        token.color = *color;
        return token;
    }
    constexpr std::string_view kSize = "size=";
    if (body.starts_with(kSize)) {
        const std::optional<int> size = ParseSize(Unquote(body.substr(kSize.size())));
        if (!size) {
            return std::nullopt;
        }
        token.tag = TagKind::Size;
        token.size = *size;
        return token;
    }
    return std::nullopt;
}

// The tokens cover the text in order without gaps or overlaps, so nothing is lost when unmatched
// tags are emitted.
std::vector<Token> Tokenize(std::u32string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == U'<') {
            std::size_t close = i + 1;
            // Stopping at another < lets a stray one stay text without swallowing the tag after
            // it: in "a<b<i>" the first < and the b are plain, and <i> is still read as a tag.
            while (close < text.size() && text[close] != U'>' && text[close] != U'<') {
                ++close;
            }
            if (close < text.size() && text[close] == U'>') {
                if (std::optional<Token> tag = ParseTag(text.substr(i + 1, close - i - 1))) {
                    tag->begin = i;
                    tag->end = close + 1;
                    tokens.push_back(*tag);
                    i = close + 1;
                    continue;
                }
            }
        }
        // A < that starts no known tag also ends up here. Only that one character is consumed, and
        // scanning resumes right after it.
        Token plain;
        plain.begin = i;
        plain.end = i + 1;
        tokens.push_back(plain);
        ++i;
    }
    return tokens;
}

// A closing tag pairs only with the latest tag still open. In "<b><i>x</b></i>" the </b> meets the
// open i and stays unmatched, then </i> matches, so x is italic and both b tags show as text.
void PairTags(std::vector<Token>& tokens) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token& token = tokens[i];
        if (!token.isTag) {
            continue;
        }
        if (!token.closing) {
            open.push_back(i);
        } else if (!open.empty() && tokens[open.back()].tag == token.tag) {
            tokens[open.back()].matched = true;
            token.matched = true;
            open.pop_back();
        }
    }
}

} // namespace

std::vector<StyledChar> ParseRichText(std::u32string_view text, const BaseStyle& base) {
    std::vector<Token> tokens = Tokenize(text);
    PairTags(tokens);

    std::vector<StyledChar> out;
    out.reserve(text.size());
    int boldDepth = 0;
    int italicDepth = 0;
    // The base values at the bottom are never popped, because each matched closing tag comes after
    // its own matched opening tag; back() is therefore always valid.
    std::vector<Color> colors{base.color};
    std::vector<int> sizes{base.size};
    const auto emit = [&](std::size_t begin, std::size_t end) {
        // Tags can only add to the base style, so text that is bold by default stays bold outside
        // any tag.
        const FontStyle style = MakeFontStyle(IsBold(base.style) || boldDepth > 0,
                                              IsItalic(base.style) || italicDepth > 0);
        for (std::size_t k = begin; k < end; ++k) {
            out.push_back({text[k], sizes.back(), style, colors.back()});
        }
    };
    for (const Token& token : tokens) {
        if (!token.isTag || !token.matched) {
            emit(token.begin, token.end);
            continue;
        }
        // Counting depth keeps nested tags of one kind right: in "<b>a<b>b</b>c</b>" the depth
        // falls from 2 to 1 before c, which stays bold.
        const int step = token.closing ? -1 : 1;
        switch (token.tag) {
        case TagKind::Bold:
            boldDepth += step;
            break;
        case TagKind::Italic:
            italicDepth += step;
            break;
        case TagKind::Color:
            if (token.closing) {
                // Brings back the colour of the enclosing tag, or the base colour when there is
                // none.
                colors.pop_back();
            } else {
                colors.push_back(token.color);
            }
            break;
        case TagKind::Size:
            if (token.closing) {
                sizes.pop_back();
            } else {
                sizes.push_back(token.size);
            }
            break;
        }
    }
    return out;
}

std::vector<StyledChar> PlainText(std::u32string_view text, const BaseStyle& base) {
    std::vector<StyledChar> out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        out.push_back({ch, base.size, base.style, base.color});
    }
    return out;
}

} // namespace ui::detail
