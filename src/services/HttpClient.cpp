/*
 * Runs one HTTP/1.0 transfer as a chain of connection events, each of which returns at once. Start
 * parses the address and calls Connect. Connect opens a connection whose events call OnConnected
 * to send the request and OnReadable to collect the head. HandleHead then either connects again
 * (redirect, credentials) or switches to the body, which TakeBody writes to a file or to memory.
 * Every path ends in Finish, which runs only once because of `done`. The public fields are the
 * shared state a waiting command reads.
 */
#include "services/HttpClient.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "runtime/Global.h"
#include "runtime/NativePath.h"
#include "services/NetHost.h"

namespace vl {
namespace {

// Size of the read buffer, which is allocated on the first read and reused for the rest of the
// transfer.
constexpr size_t kReadChunk = 256 * 1024;

// Header values never carry a line break into the request.
AnsiString HeaderValue(std::string_view v) {
  AnsiString out;
  for (char ch : v)
    if (ch != '\r' && ch != '\n') out += ch;
  return out;
}

}  // namespace

TVelHTTP::TVelHTTP(HttpRequest request) : req_(std::move(request)) {
  // The timer fails the transfer when nothing happens for the armed interval.
  timeout_.SetOnTimer([this] { Finish(false, "The operation timed out"); });
}

TVelHTTP::~TVelHTTP() {
  timeout_.Stop();
  if (conn_) conn_->Close();
  DropPartialFile();
}

void TVelHTTP::Start(std::function<void()> onChunk) {
  onChunk_ = std::move(onChunk);
  addr_ = ParseInternetAddress(req_.url, req_.port);
  if (!addr_.valid) {
    Finish(false, "The URL is invalid");
    return;
  }
  Connect();
}

void TVelHTTP::Cancel() {
  if (done) return;
  cancelled = true;
  Finish(false);
}

void TVelHTTP::ArmTimeout() {
  // Called on every connect, write and read, so the timeout measures idle time rather than total
  // time.
  if (!done) timeout_.SetInterval(req_.timeoutMs > 0 ? req_.timeoutMs : kDefaultTimeoutMs);
}

void TVelHTTP::Connect() {
  // A connection left for a redirect may be inside its own event: it is
  // closed now and freed with the transfer.
  if (conn_) {
    conn_->Close();
    // The old connection is kept alive in `spent_`, not destroyed, because Connect can run from
    // inside that connection's own read event.
    spent_.push_back(std::move(conn_));
  }
  head_.clear();
  inBody_ = false;
  NetEvents ev;
  ev.connected = [this] { OnConnected(); };
  ev.readable = [this] { OnReadable(); };
  ev.written = [this] { ArmTimeout(); };
  ev.closed = [this](const AnsiString& e) { OnClosed(e); };
  ArmTimeout();
  conn_ = Net().Connect(addr_.host, addr_.port, addr_.secure, std::move(ev));
}

void TVelHTTP::OnConnected() {
  ArmTimeout();
  // The request always says HTTP/1.0, so a chunked reply is treated as an error further on.
  AnsiString r = req_.verb + " " + addr_.path + " HTTP/1.0\r\n";
  r += "Host: " + HostHeader(addr_) + "\r\n";
  if (!req_.agent.empty()) r += "User-Agent: " + HeaderValue(req_.agent) + "\r\n";
  if (!req_.referrer.empty()) r += "Referer: " + HeaderValue(req_.referrer) + "\r\n";
  r += "Accept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n";
  // `authSent_` becomes true only after a 401, so the first request goes out without credentials.
  if (authSent_) r += "Authorization: Basic " + Base64(req_.user + ":" + req_.password) + "\r\n";
  if (req_.verb == "POST") {
    r += "Content-Type: application/x-www-form-urlencoded\r\n";
    r += "Content-Length: " + std::to_string(req_.postData.size()) + "\r\n\r\n";
    r += req_.postData;
  } else {
    r += "\r\n";
  }
  conn_->Write(r);
}

void TVelHTTP::OnReadable() {
  if (done || !conn_) return;
  ArmTimeout();
  if (!buf_) buf_.reset(new char[kReadChunk]);
  NetConnection* c = conn_.get();
  // Stops once the transfer ends or a redirect or credential retry replaces `conn_`. Reading from
  // the old connection after that would mix two replies.
  while (!done && conn_.get() == c) {
    const int64_t n = c->Read(buf_.get(), static_cast<int64_t>(kReadChunk));
    if (n <= 0) break;
    if (inBody_) {
      if (!TakeBody(buf_.get(), static_cast<size_t>(n))) return;
      continue;
    }
    head_.append(buf_.get(), static_cast<size_t>(n));
    // A result of 0 means the head is not complete yet. A head that stays incomplete past
    // kMaxHttpHead bytes is rejected.
    const size_t end = HttpHeadEnd(head_);
    if (end == 0) {
      if (head_.size() > kMaxHttpHead) {
        Finish(false, "The server's reply is not HTTP");
        return;
      }
      continue;
    }
    // Bytes read past the head already belong to the body.
    std::string rest = head_.substr(end);
    head_.resize(end);
    if (!HandleHead()) return;  // finished, or another request started
    if (!rest.empty() && !TakeBody(rest.data(), rest.size())) return;
  }
}

// The head is complete. False when the transfer goes on elsewhere (ended,
// redirected, asked again with credentials) and the caller must stop reading.
bool TVelHTTP::HandleHead() {
  HttpHead h;
  if (!ParseHttpHead(head_, h)) {
    Finish(false, "The server's reply is not HTTP");
    return false;
  }
  status = h.status;
  // A 1xx reply is set aside and reading goes on toward the real head.
  if (h.status >= 100 && h.status < 200) {  // an interim reply: the real one follows
    head_.clear();
    return true;
  }
  const bool redirect = h.status == 301 || h.status == 302 || h.status == 303 || h.status == 307 || h.status == 308;
  if (redirect && !h.location.empty() && redirects_ < kMaxRedirects) {
    InternetAddress next = RedirectTarget(addr_, h.location);
    if (next.valid) {
      ++redirects_;
      // A 303 always turns into a bodiless GET, and a 301 or 302 does so only for POST. A 307 or
      // 308 keeps the verb and the data.
      if (h.status == 303 || ((h.status == 301 || h.status == 302) && req_.verb == "POST")) {
        req_.verb = "GET";
        req_.postData.clear();
      }
      // Credentials go only to the server they were given for.
      if (!SameTextInvariant(next.host, addr_.host) || next.port != addr_.port) authSent_ = false;
      if (!SameTextInvariant(next.host, addr_.host)) req_.user.clear(), req_.password.clear();
      addr_ = next;
      Connect();
      return false;
    }
  }
  // Credentials are offered once. A second 401 falls through to the status error.
  if (h.status == 401 && !authSent_ && !req_.user.empty()) {
    authSent_ = true;
    Connect();
    return false;
  }
  if (AnsiString e = HttpStatusError(h.status, h.statusText); !e.empty()) {
    Finish(false, e);
    return false;
  }
  if (h.chunked) {
    Finish(false, "The server sent a chunked reply to an HTTP/1.0 request");
    return false;
  }
  contentLength = h.contentLength;
  // In mode 1 the head answers the request, and `contentLength` carries the size.
  if (req_.mode == 1) {
    // A length of 0 is a size too: the file is empty.
    if (contentLength >= 0)
      Finish(true);
    else
      Finish(false, "The server did not give the size");
    return false;
  }
  if (req_.saveToFile) {
    // The reply goes to a file beside the target and replaces it only once
    // complete, so a failed download loses nothing that was there.
    file_ = std::make_unique<TAtomicFile>(req_.targetPath);
    if (const int err = file_->Open()) {
      file_.reset();
      Finish(false, WriteErrorText(err, "the file \"" + FromNativePath(req_.targetPath) + "\""));
      return false;
    }
  }
  inBody_ = true;
  // An empty body finishes at once. With a file, Finish commits it empty.
  if (contentLength == 0) {
    Finish(true);
    return false;
  }
  return true;
}

bool TVelHTTP::TakeBody(const char* data, size_t n) {
  // Bytes beyond the announced length are dropped.
  if (contentLength >= 0 && received + static_cast<int64_t>(n) > contentLength)
    n = static_cast<size_t>(contentLength - received);
  if (file_) {
    if (const int err = file_->Write(std::string_view(data, n))) {
      Finish(false, WriteErrorText(err, "the file \"" + FromNativePath(req_.targetPath) + "\""));
      return false;
    }
  } else {
    // ErrorText(8) is what a reply kept in memory gets when it would exceed kMaxMemoryBody.
    if (static_cast<int64_t>(body.size() + n) > kMaxMemoryBody) {
      Finish(false, ErrorText(8));
      return false;
    }
    body.append(data, n);
  }
  received += static_cast<int64_t>(n);
  // With a known length `progress` is a percentage: 50 of 200 bytes gives 25. Without one it is
  // the negative byte count, so 4096 bytes give -4096.
  if (contentLength > 0)
    progress = received * 100 / contentLength;
  else if (progress < 100)
    progress = -received;
  if (onChunk_) onChunk_();
  // `onChunk_` may have called Cancel, and reading must then stop.
  if (done) return false;
  if (contentLength >= 0 && received >= contentLength) {
    Finish(true);
    return false;
  }
  return true;
}

void TVelHTTP::OnClosed(const AnsiString& error) {
  if (done) return;
  if (!inBody_) {
    Finish(false, error.empty() ? AnsiString("The server closed the connection without a reply") : error);
    return;
  }
  if (!error.empty()) {
    Finish(false, error);
    return;
  }
  // With an unknown length, a clean close is how an HTTP/1.0 body ends, and it counts as success.
  if (contentLength >= 0 && received < contentLength) {
    Finish(false, "The connection closed before the whole reply arrived");
    return;
  }
  Finish(true);
}

void TVelHTTP::Finish(bool ok, const AnsiString& error) {
  if (done) return;
  // Only the first call takes effect. Later timeouts, closes or cancels leave the outcome as it
  // is.
  done = true;
  timeout_.Stop();
  if (conn_) conn_->Close();
  if (ok && file_) {
    // A failed commit turns success into failure and sets `errorText` first, so that text wins
    // over `error`.
    if (const int err = file_->Commit()) {
      ok = false;
      errorText = WriteErrorText(err, "the file \"" + FromNativePath(req_.targetPath) + "\"");
    }
    file_.reset();
  }
  if (!ok) {
    DropPartialFile();
    if (errorText.empty()) errorText = error;
  }
  failed = !ok;
}

void TVelHTTP::DropPartialFile() {
  file_.reset();  // an uncommitted file goes with it
}

}  // namespace vl
