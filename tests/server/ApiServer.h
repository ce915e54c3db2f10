#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
} // namespace httplib

namespace servertest {

// What the API server saw of one request.
struct ApiRequest {
    std::string method;
    std::string endpoint; // the part after the API path
    std::string target;   // the path and query as sent, still percent-encoded
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> parts; // multipart form fields by name
};

// A loopback stand-in for the app server: the API below "/API_dev/external.php/" and the
// connectivity page. The endpoint "wait" answers only when the server stops, "fail" answers
// 500, every other endpoint answers "METHOD endpoint".
class ApiServer {
public:
    ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;
    ~ApiServer();

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    ApiRequest Last(const std::string& endpoint) const;
    int Count() const;

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::string, ApiRequest> last_;
    int count_ = 0;
};

} // namespace servertest
