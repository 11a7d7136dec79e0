// A real HTTP server on 127.0.0.1 for tests, on cpp-httplib, running on its own thread.
// Routes answer with fixed bodies or custom handlers; every request is recorded so that tests
// can check paths, queries and headers. Helpers make it misbehave on request.
#pragma once

// cpp-httplib's full header uses std::exception_ptr without including <exception>, which
// libstdc++ brings in through other headers and libc++ does not: <exception> goes first.
// clang-format off
#include <exception>
#include <httplib.h>
// clang-format on

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvana::test {

struct SeenRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query exactly as sent
  std::string userAgent;
  std::string remote;  // "addr:port" of the client side of the connection
  std::string range;   // the Range header, empty when none was sent
};

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;  // http://127.0.0.1:PORT + path

  // 200 with this body.
  void serve(const std::string& path, const std::string& body, const std::string& type = "application/octet-stream");
  // Any status with a body.
  void status(const std::string& path, int code, const std::string& body = "");
  // A redirect to another URL.
  void redirect(const std::string& path, const std::string& location, int code = 302);
  // Sends the headers with Content-Length of the whole body, then only the first `sendBytes`
  // bytes, then drops the connection.
  void dropAfter(const std::string& path, const std::string& body, size_t sendBytes);
  // A chunked body that never ends.
  void endless(const std::string& path);
  // Announces a Content-Length of `announced` bytes, sends `sendBytes`, then drops the connection.
  void lyingLength(const std::string& path, size_t announced, size_t sendBytes);
  // Waits before answering.
  void slow(const std::string& path, const std::string& body, int delayMs);
  // Sends Content-Length of the whole body, then the body in pieces of pieceBytes with a pause
  // of gapMs before each piece.
  void trickle(const std::string& path, const std::string& body, size_t pieceBytes, int gapMs);
  // Any custom handler. A later route for the same path replaces the earlier one.
  void handle(const std::string& path, httplib::Server::Handler h);
  void remove(const std::string& path);

  std::vector<SeenRequest> requests() const;
  void clearRequests();
  httplib::Server& raw() { return srv_; }

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::map<std::string, std::shared_ptr<httplib::Server::Handler>> routes_;
};

}  // namespace tolvana::test
