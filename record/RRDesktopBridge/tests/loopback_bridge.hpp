#pragma once
// A loopback HTTP peer for the browser-bridge client: one exchange per connection, each
// JSON request answered by `reply` on the peer's own thread. After every request it
// queues an empty item on the main queue, so a thread pumping the main queue while it
// waits for the peer looks again.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch.hpp"

namespace rrtest {

using nlohmann::json;

class LoopbackBridge {
 public:
  explicit LoopbackBridge(std::function<json(const json&)> reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackBridge() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<json> requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      std::string got;
      char buf[4096];
      std::size_t end = std::string::npos;
      while (end == std::string::npos || got.size() < end + 4 + contentLength(got)) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, std::size_t(n));
        end = got.find("\r\n\r\n");
      }
      json request = end == std::string::npos ? json() : json::parse(got.substr(end + 4), nullptr, false);
      const std::string body = request.is_object() ? reply_(request).dump() : "{}";
      {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(request);
      }
      platform::Queue::main().async([] {});  // a test waiting on the main queue looks again
      const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  static std::size_t contentLength(const std::string& head) {
    const auto at = head.find("Content-Length: ");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
  }

  std::function<json(const json&)> reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<json> requests_;
};

}  // namespace rrtest
