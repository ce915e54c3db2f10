/*
 * Answers HTTP on a loopback port from a background thread and keeps what each endpoint last
 * received, so that a test can compare it with what its client meant to send. The constructor
 * registers the handlers, binds and then starts the listening thread. The API handler writes the
 * records, and Last and Count hand out copies of them, all under one mutex. The destructor wakes a
 * held "wait" request before it stops the server and joins the thread.
 */
#include "tests/server/ApiServer.h"

#include <chrono>
#include <httplib.h>
#include <stdexcept>

namespace servertest {

ApiServer::ApiServer() : server_(std::make_unique<httplib::Server>()) {
    auto api = [this](const httplib::Request& request, httplib::Response& response) {
        ApiRequest seen;
        seen.method = request.method;
        seen.endpoint = request.matches[1];
        seen.target = request.target;
        seen.contentType = request.get_header_value("Content-Type");
        seen.body = request.body;
        for (const auto& [name, file] : request.files) {
            seen.parts[name] = file.content;
        }
        {
            // The record is stored before the answer goes out, so a client that has its reply will
            // find its request in Last.
            std::unique_lock lock(mutex_);
            last_[seen.endpoint] = seen;
            ++count_;
            if (seen.endpoint == "wait") {
                // Waiting gives the mutex back, so Last, Count and other requests are not blocked
                // by a held one.
                wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
            }
        }
        if (seen.endpoint == "fail") {
            response.status = 500;
            response.set_content("broken", "text/plain");
            return;
        }
        response.set_content(seen.method + " " + seen.endpoint, "text/plain");
    };
    // One request a connection: a stopping server then never waits for an idle client.
    server_->set_keep_alive_max_count(1);
    const char* path = R"(/API_dev/external\.php/(.*))";
    server_->Get(path, api);
    server_->Put(path, api);
    server_->Post(path, api);
    server_->Get("/online.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("online", "text/html");
    });
    // Binding here rather than on the thread makes the port known to Base as soon as the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("API server could not bind 127.0.0.1");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

ApiServer::~ApiServer() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake-up between its
        // check and its sleep.
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    thread_.join();
}

ApiRequest ApiServer::Last(const std::string& endpoint) const {
    std::scoped_lock lock(mutex_);
    auto it = last_.find(endpoint);
    return it == last_.end() ? ApiRequest{} : it->second;
}

int ApiServer::Count() const {
    std::scoped_lock lock(mutex_);
    return count_;
}

} // namespace servertest
