/*
 * Carries requests from one running copy of the player to another that serves the same
 * publication, over a Unix stream socket in the private temp folder named after the publication.
 * Each message is a frame: a 4-byte big-endian length counting the kind byte and the body, then
 * the kind byte, then the body. The sending side (HandOver, Execute, Request) opens a fresh
 * connection, sends one frame and waits for one answer, each step bounded by a timeout. The
 * listening side accepts connections through Qt socket notifiers, collects each peer's bytes until
 * whole frames arrive, runs them through Handle and queues answers that Flush writes as the socket
 * takes them. Peers are looked up by id because a frame's callbacks may close the channel and free
 * them.
 */
#include "platform/InstanceChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/PrivateTemp.h"

namespace vl {
namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::string Frame(char kind, std::string_view body) {
  std::string out;
  // The length counts the kind byte, so Frame('A', {}) is the bytes 00 00 00 01 followed by 'A'.
  PutU32(out, static_cast<uint32_t>(body.size() + 1));
  out.push_back(kind);
  out.append(body);
  return out;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The memset leaves a terminating zero, so the path must be shorter than sun_path; a longer one
  // is refused rather than cut.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// A connected client socket, or -1 when nobody answers within `timeoutMs`
// (a full backlog makes connect wait, for at most that long).
int ConnectTo(const std::string& path, int timeoutMs) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // 2500 ms becomes 2 seconds and 500000 microseconds.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits for `events` on `fd` for at most `timeoutMs`.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int r;
  do r = ::poll(&p, 1, timeoutMs);
  while (r < 0 && errno == EINTR);
  // A hang-up or error also counts as ready, so the following send or recv reports the failure
  // instead of waiting out the timeout.
  return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

// One request and its answer over a fresh connection; each step waits for
// at most `timeoutMs`.
bool Exchange(const AnsiString& name, const std::string& frame, std::string& answer, int timeoutMs) {
  const QString path = TInstanceChannel::SocketPath(name);
  if (path.isEmpty()) return false;
  const int fd = ConnectTo(path.toStdString(), timeoutMs);
  if (fd < 0) return false;
  // Closes the socket on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  size_t sent = 0;
  while (sent < frame.size()) {
    if (!WaitFor(fd, POLLOUT, timeoutMs)) return false;
    // The socket blocks, so MSG_DONTWAIT leaves all waiting to poll; MSG_NOSIGNAL turns a closed
    // peer into an error instead of SIGPIPE.
    const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  std::string in;
  char buf[16384];
  while (true) {
    if (in.size() >= 4) {
      const uint32_t len = GetU32(in.data());
      // The same bounds the listener enforces: zero or more than kMaxFrame means the stream is not
      // a frame.
      if (len == 0 || len > static_cast<uint32_t>(TInstanceChannel::kMaxFrame)) return false;
      if (in.size() >= 4 + len) {
        // The answer is the kind byte and body without the length; anything after the first frame
        // is ignored.
        answer = in.substr(4, len);
        return true;
      }
    }
    if (!WaitFor(fd, POLLIN, timeoutMs)) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

struct TInstanceChannel::Peer {
  uint64_t id = 0;  // what a caller holds across a callback, which may end the peer
  int fd = -1;
  QSocketNotifier* readable = nullptr;
  QSocketNotifier* writable = nullptr;
  std::string buffer;  // received, not yet a whole frame
  std::string out;     // answers not yet taken by the socket
};

TInstanceChannel::TInstanceChannel() = default;

TInstanceChannel::~TInstanceChannel() { Close(); }

QString TInstanceChannel::SocketPath(const AnsiString& name) {
  const std::string folder = PrivateTempFolder();
  if (folder.empty()) return {};
  // A file name of safe characters; long or unusual names keep a hash so
  // that two publications do not meet by accident.
  std::string safe;
  // Upper-case letters are folded to lower case and do not count as changed; any other byte
  // outside a-z, 0-9, '-', '_' and '.' becomes '_' and forces a hash, so "My Show" gives
  // "my_show-" followed by the hash.
  bool changed = false;
  for (unsigned char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (c >= 'A' && c <= 'Z') {
      safe.push_back(static_cast<char>(c + 32));  // names compare without case
    } else {
      safe.push_back(ok ? static_cast<char>(c) : '_');
      changed |= !ok;
    }
  }
  if (safe.size() > 40 || changed) {
    uint32_t h = 2166136261u;
    // 32-bit FNV-1a over the original bytes with lower case folded to upper, so names that differ
    // only in case get the same file.
    for (unsigned char c : name) h = (h ^ static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)) * 16777619u;
    safe = safe.substr(0, 40) + "-" + std::to_string(h);
  }
  return QString::fromStdString(folder + "/pub-" + safe + ".sock");
}

bool TInstanceChannel::Alive(const AnsiString& name, int timeoutMs) {
  const QString path = SocketPath(name);
  if (path.isEmpty()) return false;
  const int fd = ConnectTo(path.toStdString(), timeoutMs);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool TInstanceChannel::Listen(const AnsiString& name) {
  Close();
  const QString qpath = SocketPath(name);
  if (qpath.isEmpty()) return false;
  const std::string path = qpath.toStdString();
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return false;
  struct stat st;
  // lstat finds whatever occupies the path, a dangling link too; a file that still answers means
  // another copy listens, and this one refuses.
  if (::lstat(path.c_str(), &st) == 0) {
    if (Alive(name)) return false;
    ::unlink(path.c_str());  // left by a copy that ended abruptly
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The folder is the user's own (0700); the socket is too.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(acceptNotifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

bool TInstanceChannel::Listening() const { return listenFd_ >= 0; }

void TInstanceChannel::Close() {
  while (!peers_.empty()) Drop(peers_.back().get());
  if (acceptNotifier_) {
    acceptNotifier_->setEnabled(false);
    acceptNotifier_->deleteLater();  // it may be the one whose signal runs now
    acceptNotifier_ = nullptr;
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
  }
}

TInstanceChannel::Peer* TInstanceChannel::Live(uint64_t id) const {
  for (const auto& p : peers_)
    if (p->id == id) return p.get();
  return nullptr;
}

// A pointer no longer in peers_ is ignored, so dropping a peer twice does nothing.
void TInstanceChannel::Drop(Peer* peer) {
  if (!peer) return;
  auto it = std::find_if(peers_.begin(), peers_.end(), [peer](const auto& p) { return p.get() == peer; });
  if (it == peers_.end()) return;
  for (QSocketNotifier* n : {peer->readable, peer->writable}) {
    if (!n) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  ::close(peer->fd);
  peers_.erase(it);
}

void TInstanceChannel::Accept() {
  while (listenFd_ >= 0) {
    // The listening socket does not block, so the loop takes every waiting connection and ends
    // when accept reports none.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none waiting (or out of descriptors: the client times out)
    }
    auto peer = std::make_unique<Peer>();
    // Ids only grow, so an id held by a running callback never matches a later peer.
    const uint64_t id = ++lastPeerId_;
    peer->id = id;
    peer->fd = fd;
    peer->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(peer->readable, &QSocketNotifier::activated, this, [this, id] { Read(id); });
    peer->writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // Enabled only while answers wait for room in the socket; otherwise it would fire
    // continuously.
    peer->writable->setEnabled(false);
    connect(peer->writable, &QSocketNotifier::activated, this, [this, id] { Flush(id); });
    peers_.push_back(std::move(peer));
  }
}

void TInstanceChannel::Read(uint64_t id) {
  char buf[16384];
  // Looked up again each pass, since Handle may have dropped the peer or closed the channel.
  while (Peer* peer = Live(id)) {
    const ssize_t n = ::recv(peer->fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // Zero bytes means the client closed its end.
    if (n <= 0) {
      Drop(peer);  // the client is gone (or the socket failed)
      return;
    }
    peer->buffer.append(buf, static_cast<size_t>(n));
    while ((peer = Live(id)) && peer->buffer.size() >= 4) {
      const uint32_t len = GetU32(peer->buffer.data());
      if (len == 0 || len > static_cast<uint32_t>(kMaxFrame)) {
        Drop(peer);
        return;
      }
      if (peer->buffer.size() < 4 + len) break;
      // Copied and removed from the buffer before Handle runs, because Handle may free the peer
      // and its buffer.
      const std::string payload = peer->buffer.substr(4, len);
      peer->buffer.erase(0, 4 + len);
      // What the frame runs may close the channel, and with it this peer.
      Handle(id, payload);
    }
  }
}

void TInstanceChannel::Flush(uint64_t id) {
  Peer* peer;
  while ((peer = Live(id)) && !peer->out.empty()) {
    const ssize_t n = ::send(peer->fd, peer->out.data(), peer->out.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The socket is full: Flush runs again when it can take more.
      peer->writable->setEnabled(true);
      return;
    }
    if (n <= 0) {
      Drop(peer);
      return;
    }
    peer->out.erase(0, static_cast<size_t>(n));
  }
  // Everything sent: stop waiting for room.
  if ((peer = Live(id))) peer->writable->setEnabled(false);
}

void TInstanceChannel::Handle(uint64_t id, const std::string& payload) {
  // Read only passes frames with a length of at least 1, so the kind byte is there.
  const char kind = payload[0];
  const std::string_view body = std::string_view(payload).substr(1);
  std::string answer;
  switch (kind) {
    case 'C': {
      if (body.size() < 4) {
        Drop(Live(id));
        return;
      }
      // The body starts with a 4-byte count before the command line; a count above 65536 is passed
      // as 65536.
      const uint32_t count = GetU32(body.data());
      if (onCommandLine) onCommandLine(AnsiString(body.substr(4)), static_cast<int>(std::min<uint32_t>(count, 1u << 16)));
      answer = Frame('A', {});
      break;
    }
    case 'X': {
      size_t pos = 0;
      // Splits on CR or LF; the empty line between the two bytes of CRLF is skipped, and a last
      // line without a break is still handled.
      while (pos <= body.size()) {
        size_t end = body.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = body.size();
        const AnsiString line(body.substr(pos, end - pos));
        if (!line.empty() && line[0] == '[') {
          // A line starting with '[' replaces the item that an 'R' frame returns; with no expand
          // set it becomes empty.
          item_ = expand ? expand(line) : AnsiString();
        } else if (!line.empty() && onMacroLine) {
          onMacroLine(line);
        }
        pos = end + 1;
      }
      answer = Frame('A', {});
      break;
    }
    // Answers with the item stored by the last '[' line of an 'X' frame.
    case 'R': answer = Frame('I', item_); break;
    default:
      Drop(Live(id));
      return;
  }
  // The callbacks may have dropped this peer or closed the channel.
  Peer* peer = Live(id);
  if (!peer) return;
  peer->out += answer;
  Flush(id);
}

bool TInstanceChannel::HandOver(const AnsiString& name, const AnsiString& commandLine, int count, int timeoutMs) {
  std::string body;
  // A negative count is sent as 0.
  PutU32(body, static_cast<uint32_t>(std::max(0, count)));
  body += commandLine;
  std::string answer;
  // The answer holds the kind byte and body, so "A" means an 'A' frame with an empty body.
  return Exchange(name, Frame('C', body), answer, timeoutMs) && answer == "A";
}

bool TInstanceChannel::Execute(const AnsiString& name, const AnsiString& macroText, int timeoutMs) {
  std::string answer;
  return Exchange(name, Frame('X', macroText), answer, timeoutMs) && answer == "A";
}

bool TInstanceChannel::Request(const AnsiString& name, AnsiString& item, int timeoutMs) {
  std::string answer;
  if (!Exchange(name, Frame('R', {}), answer, timeoutMs) || answer.empty() || answer[0] != 'I') return false;
  // The item is the answer's body after its 'I' kind byte.
  item = answer.substr(1);
  return true;
}

}  // namespace vl
