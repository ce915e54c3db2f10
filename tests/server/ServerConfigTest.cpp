/*
 * Checks the addresses built from the server base and the escaping of text put into queries and
 * form values. Both are plain computations, so no app or server is started.
 */
#include "server/ServerConfig.h"

#include "server/UrlEscape.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerConfig, FixedPathsFollowTheBaseWithOrWithoutItsSlash) {
    for (const char* base : {"https://museum.example", "https://museum.example/"}) {
        ServerConfig config;
        config.server_base = base;
        EXPECT_EQ(config.ApiBase(), "https://museum.example/API_dev/external.php/") << base;
        EXPECT_EQ(config.OnlinePage(), "https://museum.example/online.html") << base;
    }
}

TEST(ServerUrlEscape, EscapesAndUnescapesUtf8) {
    struct Case {
        const char* text;
        const char* query;
        const char* form;
    };
    // The two escapes differ only in the space, "%20" against "+", and Unescape reads both. Other
    // characters are escaped byte by byte in UTF-8, so "ç" becomes "%C3%A7".
    for (const Case& c :
         {Case{"a b", "a%20b", "a+b"}, Case{"x;y=z&", "x%3By%3Dz%26", "x%3By%3Dz%26"},
          Case{"açaí", "a%C3%A7a%C3%AD", "a%C3%A7a%C3%AD"},
          Case{"Aves-01_x.~", "Aves-01_x.~", "Aves-01_x.~"}}) {
        EXPECT_EQ(UrlEscape::Encode(c.text), c.query) << c.text;
        EXPECT_EQ(UrlEscape::EscapeFormValue(c.text), c.form) << c.text;
        EXPECT_EQ(UrlEscape::Unescape(c.form), c.text) << c.text;
        EXPECT_EQ(UrlEscape::Unescape(c.query), c.text) << c.text;
    }
    // "%zz" has no hex digits and "%4" has one too few, so neither is decoded.
    EXPECT_EQ(UrlEscape::Unescape("100%zz%4"), "100%zz%4") << "a broken escape stays as it is";
}

} // namespace
