#include "platform/net/detail/MultipartBody.h"

#include "platform/net/BlockingHttp.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using net::MultipartForm;
using net::detail::MultipartBody;

// The encoded form is sent as a plain body and read back by the server's own multipart
// parser, which is the judge of whether the encoding is right.
TEST(MultipartBodyTest, AServerReadsBackEveryPart) {
    struct Case {
        const char* name;
        MultipartForm form;
    };
    MultipartForm plain;
    plain.AddField("visitor", "Ana Lúcia").AddField("lang", "pt");
    plain.AddFile("note", "note.txt", "line one\nline two", "text/plain");
    MultipartForm tricky;
    // Data that holds the first boundary tried, and an empty field.
    tricky.AddField("trap", "--------------------------museumform--\r\n").AddField("empty", "");
    tricky.AddFile("blob", "a.bin", std::string("\0\x01\xff", 3));
    const Case cases[] = {{"fields-and-file", plain}, {"boundary-in-data", tricky}};

    testsupport::LoopbackServer server;
    const net::BlockingHttp http;
    for (const Case& c : cases) {
        const MultipartBody body = MultipartBody::Encode(c.form);
        auto request = net::HttpRequest::Put(server.Url("/echo"), body.bytes, body.contentType);
        ASSERT_TRUE(http.Perform(*request).Succeeded()) << c.name << ": " << request->Error();
        std::map<std::string, testsupport::RecordedRequest::FilePart> seen;
        for (const auto& part : server.LastRequest().parts) {
            seen[part.name] = part;
        }
        ASSERT_EQ(seen.size(), c.form.Parts().size()) << c.name;
        for (const MultipartForm::Part& part : c.form.Parts()) {
            EXPECT_EQ(seen[part.name].content, part.data) << c.name << " " << part.name;
            EXPECT_EQ(seen[part.name].fileName, part.fileName) << c.name << " " << part.name;
            EXPECT_EQ(seen[part.name].contentType, part.contentType) << c.name << " " << part.name;
        }
    }
}

} // namespace
