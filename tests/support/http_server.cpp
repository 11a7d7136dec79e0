/*
 * Answers each GET through one catch-all route that looks the path up in a map, so routes can come
 * and go while the server thread runs. The helpers that set up an answer all go through handle(),
 * which stores the handler under its path. Server threads and the test's thread share the route
 * map and the request list, both guarded by mu_. The constructor returns once the server is
 * running, and the destructor stops it before joining its thread.
 */
#include "support/http_server.h"

#include <chrono>
#include <memory>

namespace tolvana::test {

HttpServer::HttpServer() {
  // A high count keeps one connection open over many requests, while the short timeout gives up an
  // idle one after a second.
  srv_.set_keep_alive_max_count(100000);
  srv_.set_keep_alive_timeout(1);
  // One dispatcher, so that routes can be replaced while the server runs.
  srv_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // The shared pointer keeps the handler alive after the lock is released, even if the route is
    // replaced or removed meanwhile.
    std::shared_ptr<httplib::Server::Handler> h;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Recorded before answering, so a client that got its answer always finds its request here.
      SeenRequest seen;
      seen.method = req.method;
      seen.path = req.path;
      seen.target = req.target;
      seen.userAgent = req.get_header_value("User-Agent");
      seen.remote = req.remote_addr + ":" + std::to_string(req.remote_port);
      seen_.push_back(seen);
      // The lookup uses the path without its query, so one route answers for every query string.
      auto it = routes_.find(req.path);
      if (it != routes_.end()) h = it->second;
    }
    // Called outside the lock: a slow handler does not hold up other requests, and a handler may
    // itself change routes or read requests() without deadlock.
    if (h) (*h)(req, res);
    else res.status = 404;
  });
  // The system picks a free port, which is known before the thread starts, so url() is valid as
  // soon as the constructor is done.
  port_ = srv_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { srv_.listen_after_bind(); });
  while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  srv_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::serve(const std::string& path, const std::string& body, const std::string& type) {
  handle(path, [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
}

void HttpServer::status(const std::string& path, int code, const std::string& body) {
  handle(path, [code, body](const httplib::Request&, httplib::Response& res) {
    res.status = code;
    if (!body.empty()) res.set_content(body, "text/plain");
  });
}

void HttpServer::redirect(const std::string& path, const std::string& location, int code) {
  handle(path, [location, code](const httplib::Request&, httplib::Response& res) { res.set_redirect(location, code); });
}

void HttpServer::dropAfter(const std::string& path, const std::string& body, size_t sendBytes) {
  handle(path, [body, sendBytes](const httplib::Request&, httplib::Response& res) {
    // The library calls the provider again with a growing offset until the announced size is
    // reached. With a body of 10 bytes and sendBytes 4, the first call sends 4 and the second, at
    // offset 4, returns false, which ends the connection 6 bytes short.
    res.set_content_provider(body.size(), "application/octet-stream",
                             [body, sendBytes](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= sendBytes) return false;  // drop the connection
                               size_t n = std::min(sendBytes - offset, body.size() - offset);
                               sink.write(body.data() + offset, n);
                               return true;
                             });
  });
}

void HttpServer::slow(const std::string& path, const std::string& body, int delayMs) {
  handle(path, [body, delayMs](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    res.set_content(body, "application/octet-stream");
  });
}

void HttpServer::trickle(const std::string& path, const std::string& body, size_t pieceBytes, int gapMs) {
  handle(path, [body, pieceBytes, gapMs](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [body, pieceBytes, gapMs](size_t offset, size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                               // A body of 10 bytes in pieces of 4 goes out as 4, 4 and 2.
                               // pieceBytes must be above 0, or the offset would never advance.
                               sink.write(body.data() + offset, std::min(pieceBytes, body.size() - offset));
                               return true;
                             });
  });
}

void HttpServer::handle(const std::string& path, httplib::Server::Handler h) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[path] = std::make_shared<httplib::Server::Handler>(std::move(h));
}

void HttpServer::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_.erase(path);
}

std::vector<SeenRequest> HttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy made under the lock, so a test can walk it while new requests arrive.
  return seen_;
}

void HttpServer::clearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  seen_.clear();
}

}  // namespace tolvana::test
