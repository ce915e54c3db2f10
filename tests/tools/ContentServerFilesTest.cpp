// What the content server sends of its folders: byte ranges as other servers answer them,
// only files whose real path lies inside the folder, and the browser build's site.
#include "tests/tools/ToolProcess.h"

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using toolstest::Fetch;
using toolstest::FetchOptions;
using toolstest::ServerProcess;
using toolstest::TempFolder;

// The letters repeat every 26 bytes, so a slice tells where it was taken: byte 990 is 'c', since
// 990 % 26 is 2. A range that is off by a few bytes therefore fails the comparison.
std::string Pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    return body;
}

// Makes the missing folders, then overwrites in place. Binary mode keeps the size equal to the
// text's, and the unnamed stream is closed on return, so the server can read the file at once.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The table holds the requests that end in one body or in a refusal; the request answered in
// several parts follows on its own, because its body has to be put together around a boundary that
// the server picks.
TEST(ContentServerFiles, RangesAreReadMergedAndCappedAsOtherServersDo) {
    TempFolder folder("ranges");
    const fs::path root = folder.Path() / "root";
    const std::string body = Pattern(1000);
    Write(root / "videos" / "flor01.mp4", body);
    ServerProcess server(root, {});
    ASSERT_GT(server.Port(), 0) << server.Log();

    // Seventeen single bytes, at 0, 10, 20 and so on up to 160. No two touch, so merging cannot
    // lower their number, and the server sends the whole file instead.
    std::string disjoint = "bytes=0-0";
    for (int i = 1; i <= 16; ++i) {
        disjoint += "," + std::to_string(i * 10) + "-" + std::to_string(i * 10);
    }
    // Both ends of a range count, so 0-9 is ten bytes, and "-5" means the last five, 995 to 999.
    // Ranges that overlap or touch become one, whatever their order, and so come back as a plain
    // 206 with one Content-Range. For the 416 rows `body` is not compared.
    const struct {
        const char* name;
        std::string range; // empty: no Range header
        long status;
        std::string contentRange; // empty: absent
        std::string body;         // of a single-part answer
    } rows[] = {
        {"none", "", 200, "", body},
        {"first ten", "bytes=0-9", 206, "bytes 0-9/1000", body.substr(0, 10)},
        {"from an offset", "bytes=990-", 206, "bytes 990-999/1000", body.substr(990)},
        {"the last five", "bytes=-5", 206, "bytes 995-999/1000", body.substr(995)},
        {"overlapping, merged", "bytes=0-9, 5-19", 206, "bytes 0-19/1000", body.substr(0, 20)},
        {"touching, out of order", "bytes=10-19,0-9", 206, "bytes 0-19/1000", body.substr(0, 20)},
        {"past the end, cut", "bytes=0-99999", 206, "bytes 0-999/1000", body},
        {"the whole, 2600 times", "bytes=" + Repeat("0-,", 2599) + "0-", 206, "bytes 0-999/1000",
         body},
        {"beyond the end", "bytes=2000-", 416, "bytes */1000", ""},
        // A header the HTTP library cannot read is refused by it, before the server sees it.
        {"backwards", "bytes=5-2", 416, "", ""},
        {"another unit", "items=0-9", 416, "", ""},
        {"more pieces than allowed: whole", disjoint, 200, "", body},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FetchOptions options;
        // The first row must send no Range header at all, which is not the same as sending an
        // empty one.
        if (!row.range.empty()) {
            options.headers = {"Range: " + row.range};
        }
        const auto got = Fetch(server.Url("http", "/videos/flor01.mp4"), options);
        EXPECT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, row.status);
        EXPECT_EQ(got.Header("Content-Range"), row.contentRange);
        if (row.status != 416) {
            EXPECT_EQ(got.body, row.body);
            EXPECT_EQ(got.Header("Content-Type"), "video/mp4");
        }
    }

    // Pieces apart go out as parts, each with its own range, and the length covers them all.
    FetchOptions options;
    // Asked for back to front, but the parts are expected in file order, 0-1 before 10-11. Bytes 2
    // to 9 lie between them, so they cannot be merged.
    options.headers = {"Range: bytes=10-11,0-1"};
    const auto parts = Fetch(server.Url("http", "/videos/flor01.mp4"), options);
    EXPECT_EQ(parts.status, 206);
    const std::string type = parts.Header("Content-Type");
    ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
    // The boundary is known only from this header. The first '=' in the value is the one in front
    // of it.
    const std::string boundary = type.substr(type.find('=') + 1);
    // Each delimiter starts with a line break, even the first, and the closing one ends in two
    // more dashes. The body is compared to the last byte, so a change in the order or spelling of
    // the part headers shows up here.
    EXPECT_EQ(parts.body,
              "\r\n--" + boundary +
                  "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-1/1000\r\n\r\n" +
                  body.substr(0, 2) + "\r\n--" + boundary +
                  "\r\nContent-Type: video/mp4\r\nContent-Range: bytes "
                  "10-11/1000\r\n\r\n" +
                  body.substr(10, 2) + "\r\n--" + boundary + "--\r\n");
    // The length counts delimiters and part headers too, not just the four bytes of the file.
    EXPECT_EQ(parts.Header("Content-Length"), std::to_string(parts.body.size()));
}

// Sets the file's modification time, in seconds since the epoch.
void Touch(const fs::path& file, std::time_t seconds) {
    // Access time first, then modification time. The nanoseconds are zero because HTTP dates carry
    // whole seconds.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failure here leaves only this helper; the test that called it runs on, marked as failed.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// "{etag}", "{date}" and "{weak}" (the tag with "W/") in a header become the file's own.
std::string Fill(std::string text, const std::string& etag, const std::string& date) {
    // With the tag "abc", quotes included, the header If-Match: {weak} becomes If-Match: W/"abc".
    const std::pair<std::string, std::string> names[] = {
        {"{etag}", etag}, {"{weak}", "W/" + etag}, {"{date}", date}};
    for (const auto& [name, value] : names) {
        // Starts over from the front after each replacement until the name is gone. A value that
        // contained its own placeholder would keep this loop going for ever.
        for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

// Follows one URL through three states while one server runs: a file long unchanged, another file
// moved into its place, and a file that counts as just written. The tag taken in the first state
// is used again in the second, so the order of the steps matters.
TEST(ContentServerFiles, ValidatorsLetAClientKeepWhatItHasAsOtherServersDo) {
    TempFolder folder("validators");
    const fs::path root = folder.Path() / "root";
    const fs::path video = root / "videos" / "flor01.mp4";
    const std::string body = Pattern(1000);
    Write(video, body);
    // Fri, 01 Mar 2024 12:00:00 GMT.
    constexpr std::time_t kModified = 1709294400;
    // Set before the first request, so that the file already counts as old and its tag is strong.
    Touch(video, kModified);
    ServerProcess server(root, {});
    ASSERT_GT(server.Port(), 0) << server.Log();
    const std::string url = server.Url("http", "/videos/flor01.mp4");

    const auto plain = Fetch(url);
    const std::string etag = plain.Header("ETag");
    // A weak tag starts with W/, so asking for a quote at the very front rules it out.
    ASSERT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"')
        << "a file unchanged for long has a strong tag: " << etag;
    // The same instant as kModified, written as HTTP writes it. The two must be changed together,
    // and so must the earlier and later dates in the rows.
    const std::string date = "Fri, 01 Mar 2024 12:00:00 GMT";
    EXPECT_EQ(plain.Header("Last-Modified"), date);

    // The headers carry placeholders because the tag is known only at run time. If-None-Match
    // ignores the W/ mark, while If-Match and If-Range insist on a strong tag. A failed If-Range
    // drops the range and gives the whole file with 200, even where the range alone, 5000 onwards,
    // would have been refused.
    const struct {
        const char* name;
        std::vector<std::string> headers;
        long status;
        std::string body;
        bool head = false;
    } rows[] = {
        {"If-None-Match, the tag", {"If-None-Match: {etag}"}, 304, ""},
        {"If-None-Match, the tag on HEAD", {"If-None-Match: {etag}"}, 304, "", true},
        {"If-None-Match, weakly compared", {"If-None-Match: {weak}"}, 304, ""},
        {"If-None-Match, one of a list", {"If-None-Match: \"v0\", {etag}"}, 304, ""},
        {"If-None-Match, any", {"If-None-Match: *"}, 304, ""},
        {"If-None-Match, another tag", {"If-None-Match: \"v0\""}, 200, body},
        {"If-Modified-Since, the date", {"If-Modified-Since: {date}"}, 304, ""},
        {"If-Modified-Since, later", {"If-Modified-Since: Sat, 02 Mar 2024 00:00:00 GMT"}, 304, ""},
        {"If-Modified-Since, earlier",
         {"If-Modified-Since: Fri, 01 Mar 2024 11:59:59 GMT"},
         200,
         body},
        {"If-Modified-Since, RFC 850's form",
         {"If-Modified-Since: Friday, 01-Mar-24 12:00:00 GMT"},
         304,
         ""},
        {"If-Modified-Since, asctime's form",
         {"If-Modified-Since: Fri Mar  1 12:00:00 2024"},
         304,
         ""},
        {"If-Modified-Since, not a date", {"If-Modified-Since: yesterday"}, 200, body},
        {"If-None-Match comes first",
         {"If-None-Match: \"v0\"", "If-Modified-Since: {date}"},
         200,
         body},
        {"If-Match, the tag", {"If-Match: {etag}"}, 200, body},
        {"If-Match, another tag", {"If-Match: \"v0\""}, 412, "precondition failed\n"},
        {"If-Match, strongly compared", {"If-Match: {weak}"}, 412, "precondition failed\n"},
        {"If-Unmodified-Since, the date", {"If-Unmodified-Since: {date}"}, 200, body},
        {"If-Unmodified-Since, earlier",
         {"If-Unmodified-Since: Thu, 29 Feb 2024 12:00:00 GMT"},
         412,
         "precondition failed\n"},
        {"Range alone", {"Range: bytes=990-"}, 206, body.substr(990)},
        {"If-Range, the tag", {"Range: bytes=990-", "If-Range: {etag}"}, 206, body.substr(990)},
        {"If-Range, the date", {"Range: bytes=990-", "If-Range: {date}"}, 206, body.substr(990)},
        {"If-Range, another tag", {"Range: bytes=990-", "If-Range: \"v0\""}, 200, body},
        {"If-Range, a weak tag", {"Range: bytes=990-", "If-Range: {weak}"}, 200, body},
        {"If-Range, another date",
         {"Range: bytes=990-", "If-Range: Fri, 01 Mar 2024 11:00:00 GMT"},
         200,
         body},
        {"If-Range, beyond the end of another version",
         {"Range: bytes=5000-", "If-Range: \"v0\""},
         200,
         body},
        {"If-None-Match before Range", {"Range: bytes=990-", "If-None-Match: {etag}"}, 304, ""},
    };
    // No row changes the file, so all of them are held against the same tag and date, and their
    // order does not matter.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FetchOptions options;
        options.head = row.head;
        for (const std::string& header : row.headers) {
            options.headers.push_back(Fill(header, etag, date));
        }
        const auto got = Fetch(url, options);
        EXPECT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, row.status);
        EXPECT_EQ(got.body, row.body);
        if (row.status == 304) {
            // No body; a length, when given, is the file's.
            EXPECT_EQ(got.Header("Content-Length"), "1000");
        }
        // Every answer about the file names its version, a 304 included.
        EXPECT_EQ(got.Header("ETag"), etag);
        EXPECT_EQ(got.Header("Last-Modified"), date);
    }

    // A file replaced under the same name, size and time is another version all the same.
    Write(root / "videos" / "new.mp4", Pattern(1000).replace(0, 1, "z"));
    // The time is set while the file still has its other name. Renaming keeps it, so under the
    // served name the file never shows a different time.
    Touch(root / "videos" / "new.mp4", kModified);
    // Size and modification time are now the same as before and only the first letter differs, 'z'
    // for 'a'. A tag made of size and time alone would not notice, and a client would join the end
    // of one file to the start of another.
    fs::rename(root / "videos" / "new.mp4", video);
    FetchOptions resume;
    resume.headers = {"Range: bytes=990-", "If-Range: " + etag};
    const auto replaced = Fetch(url, resume);
    EXPECT_EQ(replaced.status, 200);
    // Starts at byte 0 of the new file, so the client has a complete copy and nothing to join.
    EXPECT_EQ(replaced.body.substr(0, 1), "z");
    EXPECT_NE(replaced.Header("ETag"), etag);

    // A file not yet a second old may still change within its clock's resolution: its tag is
    // weak and neither the tag nor the date gets a range. Its time is set ahead of the clock,
    // which counts the same, so that a slow machine cannot age it past the second meanwhile.
    Write(video, body);
    Touch(video, std::time(nullptr) + 600);
    const auto fresh = Fetch(url);
    const std::string weak = fresh.Header("ETag");
    EXPECT_TRUE(weak.starts_with("W/\"")) << weak;
    // Both kinds of validator must fail to unlock the range; the client then gets all 1000 bytes.
    for (const std::string& validator : {weak, fresh.Header("Last-Modified")}) {
        SCOPED_TRACE(validator);
        FetchOptions options;
        options.headers = {"Range: bytes=990-", "If-Range: " + validator};
        const auto got = Fetch(url, options);
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.body, body);
    }
    FetchOptions current;
    current.headers = {"If-None-Match: " + weak};
    EXPECT_EQ(Fetch(url, current).status, 304) << "a weak tag still tells a copy current";
}

// Everything that lies beyond the root has the word "outside" in it, so one search of each body
// shows whether any of it got out. Two links stay within the root and must work, which keeps the
// server from passing by refusing links altogether.
TEST(ContentServerFiles, OnlyFilesWhoseRealPathIsInsideTheRootAreServed) {
    TempFolder folder("links");
    const fs::path root = folder.Path() / "root";
    Write(root / "videos" / "real.mp4", "real video");
    Write(folder.Path() / "outside.txt", "outside the root");
    Write(folder.Path() / "elsewhere" / "a.mp4", "outside the root");
    Write(folder.Path() / "answer.json", R"({"outside": "the root"})");
    Write(root / "stored" / "AppTranslate.csv", "key,pt_br,es_pe\n");
    fs::create_symlink("/etc/passwd", root / "videos" / "passwd.mp4");
    fs::create_symlink(folder.Path() / "outside.txt", root / "videos" / "outside.mp4");
    // A relative link is resolved from the folder that holds it: two steps up from root/videos is
    // the folder above the root.
    fs::create_symlink("../../outside.txt", root / "videos" / "climb.mp4");
    fs::create_symlink("real.mp4", root / "videos" / "inside.mp4");
    // Here the file asked for is an ordinary one; it is a folder on the way to it that leads out.
    fs::create_directory_symlink(folder.Path() / "elsewhere", root / "videos" / "linked");
    // An absolute link, as the refused ones partly are, but its target lies inside the root. The
    // place it ends at decides, not the way it is written.
    fs::create_directory_symlink(root / "stored", root / "translations");
    // The API answers are files too, kept in a folder named like a script, and the same rule has
    // to hold on that route.
    fs::create_directories(root / "API_dev" / "external.php");
    fs::create_symlink(folder.Path() / "answer.json", root / "API_dev" / "external.php" / "peek");

    ServerProcess server(root, {});
    ASSERT_GT(server.Port(), 0) << server.Log();
    const struct {
        const char* path;
        long status;
        const char* body; // nullptr: not checked
    } rows[] = {
        {"/videos/real.mp4", 200, "real video"},
        {"/videos/inside.mp4", 200, "real video"},
        {"/translations/AppTranslate.csv", 200, "key,pt_br,es_pe\n"},
        {"/videos/passwd.mp4", 404, nullptr},
        {"/videos/outside.mp4", 404, nullptr},
        {"/videos/climb.mp4", 404, nullptr},
        {"/videos/linked/a.mp4", 404, nullptr},
        {"/API_dev/external.php/peek", 404, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const auto got = Fetch(server.Url("http", row.path));
        EXPECT_EQ(got.status, row.status);
        if (row.body != nullptr) {
            EXPECT_EQ(got.body, row.body);
        }
        // Checked on the 404 rows too. The page for /videos/outside.mp4 may therefore not repeat
        // the path it was asked for, as the word is part of it.
        EXPECT_EQ(got.body.find("outside"), std::string::npos);
        // Would turn up if the linked account file were sent.
        EXPECT_EQ(got.body.find("root:"), std::string::npos);
    }
}

TEST(ContentServerFiles, TheSiteIsServedUnderAppCrossOriginIsolated) {
    TempFolder folder("site");
    const fs::path root = folder.Path() / "root";
    const fs::path site = folder.Path() / "site";
    Write(root / "videos" / "flor01.mp4", Pattern(100));
    // Lies beside the site folder, one step up, which is just where the two rows with dots in
    // their paths point.
    Write(folder.Path() / "secret.txt", "not served");
    const std::string index = "<!doctype html><script src=app.js></script>\n";
    const std::string script = "console.log('museum');\n";
    // The length is given because the text starts with a zero byte; without it the string would
    // end there and be empty.
    const std::string wasm = std::string("\0asm\1\0\0\0", 8) + Pattern(200);
    // The server does not look inside: any bytes stand for the compressed copy.
    const std::string wasmGz = "\x1f\x8b compressed stand-in";
    Write(site / "index.html", index);
    Write(site / "app.js", script);
    Write(site / "app.wasm", wasm);
    // Only files with a .gz neighbour are negotiated. The script and the pages have none, so they
    // go out as they are even to a client that takes gzip.
    Write(site / "app.wasm.gz", wasmGz);
    Write(site / "levels" / "index.html", "levels");
    // The tracker data the camera scene fetches, with its compressed copy.
    const std::string targetData = Pattern(300);
    const std::string targetDataGz = "\x1f\x8b target data stand-in";
    Write(site / "packaged" / "targets" / "flor01.mtd", targetData);
    Write(site / "packaged" / "targets" / "flor01.mtd.gz", targetDataGz);

    ServerProcess server(root, {"--site", site.string()});
    ASSERT_GT(server.Port(), 0) << server.Log();
    // `varies` is true for the files with a compressed copy, also when the plain one is sent: a
    // cache must know that another client may get other bytes. The type stays that of the plain
    // file, whichever copy goes out, and "gzip;q=0" is a refusal of gzip, not an offer.
    const struct {
        const char* path;
        const char* acceptEncoding; // nullptr: none sent
        long status;
        const char* type;
        const char* encoding; // "": identity
        std::string body;
        bool varies;
    } rows[] = {
        {"/app/", nullptr, 200, "text/html; charset=utf-8", "", index, false},
        {"/app/index.html", "gzip", 200, "text/html; charset=utf-8", "", index, false},
        {"/app/levels/", nullptr, 200, "text/html; charset=utf-8", "", "levels", false},
        {"/app/app.js", nullptr, 200, "text/javascript; charset=utf-8", "", script, false},
        {"/app/app.wasm", nullptr, 200, "application/wasm", "", wasm, true},
        {"/app/app.wasm", "gzip, deflate, br", 200, "application/wasm", "gzip", wasmGz, true},
        {"/app/app.wasm", "gzip;q=0, deflate", 200, "application/wasm", "", wasm, true},
        {"/app/packaged/targets/flor01.mtd", nullptr, 200, "application/octet-stream", "",
         targetData, true},
        {"/app/packaged/targets/flor01.mtd", "gzip", 200, "application/octet-stream", "gzip",
         targetDataGz, true},
        {"/app/missing.js", nullptr, 404, nullptr, "", "", false},
        {"/app/../secret.txt", nullptr, 404, nullptr, "", "", false},
        {"/app/%2e%2e/secret.txt", nullptr, 404, nullptr, "", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " " + (row.acceptEncoding ? row.acceptEncoding : ""));
        FetchOptions options;
        if (row.acceptEncoding != nullptr) {
            options.headers = {std::string("Accept-Encoding: ") + row.acceptEncoding};
        }
        const auto got = Fetch(server.Url("http", row.path), options);
        EXPECT_EQ(got.status, row.status);
        // The 404 rows leave the type and the body open, but the headers below are checked for
        // them as well.
        if (row.type != nullptr) {
            EXPECT_EQ(got.Header("Content-Type"), row.type);
            EXPECT_EQ(got.body, row.body);
        }
        EXPECT_EQ(got.Header("Content-Encoding"), row.encoding);
        EXPECT_EQ(got.Header("Vary"), row.varies ? "Accept-Encoding" : "");
        // A browser isolates a page, and lets it share memory between threads, only if the page
        // comes with both this opener policy and an embedder policy like the next one. The
        // embedder policy in turn applies to what the page loads.
        EXPECT_EQ(got.Header("Cross-Origin-Opener-Policy"), "same-origin");
        EXPECT_EQ(got.Header("Cross-Origin-Embedder-Policy"), "require-corp");
        EXPECT_EQ(got.Header("Cross-Origin-Resource-Policy"), "same-origin");
        EXPECT_EQ(got.body.find("not served"), std::string::npos);
    }

    // Site files are revalidated: each representation has its own tag, and a held copy is
    // answered with 304 and no body.
    const auto fetchWith = [&](const std::vector<std::string>& headers) {
        FetchOptions options;
        options.headers = headers;
        return Fetch(server.Url("http", "/app/app.wasm"), options);
    };
    const auto plain = fetchWith({});
    const auto zipped = fetchWith({"Accept-Encoding: gzip"});
    EXPECT_EQ(plain.Header("Cache-Control"), "no-cache");
    ASSERT_FALSE(plain.Header("ETag").empty());
    ASSERT_FALSE(zipped.Header("ETag").empty());
    // With one tag for both, a client that holds the compressed bytes could be told that its copy
    // is current when it asks for the plain ones.
    EXPECT_NE(plain.Header("ETag"), zipped.Header("ETag"));
    // A file written a moment ago has a weak tag: the quoted part is what a client repeats.
    const auto opaque = [](std::string tag) { return tag.starts_with("W/") ? tag.substr(2) : tag; };
    // The second row puts W/ in front of the bare tag, so it works whether the server's own was
    // weak or strong. The fifth sends the compressed copy's tag without accepting gzip: that is
    // not the version it would get, so the plain file comes in full.
    const struct {
        std::vector<std::string> headers;
        long status;
        std::string body;
    } revalidations[] = {
        {{"If-None-Match: " + plain.Header("ETag")}, 304, ""},
        {{"If-None-Match: W/" + opaque(plain.Header("ETag"))}, 304, ""},
        {{"If-None-Match: \"other\", " + zipped.Header("ETag"), "Accept-Encoding: gzip"}, 304, ""},
        {{"If-None-Match: *"}, 304, ""},
        {{"If-None-Match: " + zipped.Header("ETag")}, 200, wasm},
        {{"If-None-Match: \"other\""}, 200, wasm},
    };
    for (const auto& r : revalidations) {
        // Needs at least one header in each row, as front() of an empty list is undefined.
        SCOPED_TRACE(r.headers.front());
        const auto got = fetchWith(r.headers);
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.body, r.body);
    }
    EXPECT_EQ(Fetch(server.Url("http", "/videos/flor01.mp4")).Header("Cache-Control"), "")
        << "the content may be kept by the client without asking again";

    // The content beside the site may be loaded by the isolated page; the bare folder name
    // leads into the folder.
    const auto video = Fetch(server.Url("http", "/videos/flor01.mp4"));
    EXPECT_EQ(video.status, 200);
    EXPECT_EQ(video.Header("Cross-Origin-Resource-Policy"), "same-origin");
    // The redirect itself is looked at, not the page behind it. Without the final slash a browser
    // would resolve the page's app.js to /app.js, outside the site.
    const auto bare = Fetch(server.Url("http", "/app"));
    EXPECT_EQ(bare.status, 301);
    EXPECT_EQ(bare.Header("Location"), "/app/");

    // A second server on the same root while the first still runs; each is reached through its own
    // Url. Without the option there is no site to find.
    ServerProcess withoutSite(root, {});
    EXPECT_EQ(Fetch(withoutSite.Url("http", "/app/")).status, 404);
}

TEST(ContentServerFiles, HelpIsTheUsageWithStatusZero) {
    TempFolder folder("help");
    const fs::path log = folder.Path() / "help.log";
    // Runs the program to its end, unlike the other tests here, and collects its output in the log
    // for the checks below.
    EXPECT_EQ(toolstest::RunTool({MUSEUM_CONTENT_SERVER, "--help"}, log), 0);
    std::ifstream in(log);
    // The extra brackets around the first iterator matter: without them the line would declare a
    // function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.starts_with("usage: museum-content-server --root DIR")) << text;
    EXPECT_NE(text.find("--site DIR"), std::string::npos) << text;
}

} // namespace
