// The internet commands against a real HTTP server of the test's own on
// 127.0.0.1 (servers/http_server.py), and the HTTP reading they rest on.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "runtime/Messages.h"
#include "services/HttpHead.h"
#include "services/MachineHosts.h"
#include "services/QtNetHost.h"
#include "services/NetTestSupport.h"
#include "services/ServerProcess.h"
#include "services/Transfers.h"

using namespace vltest;
namespace fs = std::filesystem;

namespace {

// One HTTP server process, limited by its arguments to 240 seconds and 400 requests, serves the
// whole suite; each test has its own runner, temporary folder and installed hosts.
class Internet : public ::testing::Test {
 protected:
  // The real network and processes: these tests are about them.
  vl::MachineHostsScope machine_;
  static void SetUpTestSuite() {
    server_ = new ServerProcess("http_server.py", {"--seconds", "240", "--requests", "400"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A server that gave no port fails each test here rather than in its requests.
  void SetUp() override { ASSERT_GT(server_->Port(), 0) << "the test's HTTP server did not start"; }

  static std::string U(const std::string& path) { return server_->Url(path); }
  std::string Target(const char* name) const { return (dir / name).string(); }

  static ServerProcess* server_;
  NetActionRunner run;
  TempDir dir;
};
ServerProcess* Internet::server_ = nullptr;

// A port nothing listens on.
int ClosedPort() {
  // Listening on port 0 lets the system choose a free port; once closed nothing listens on it,
  // though another process could take it before the request.
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const int port = s.serverPort();
  s.close();
  return port;
}

// Each case checks both the result variable and LastError: an error status leaves [r] empty, and
// LastError is the status with the server's text, or with the fixed message when the server gave
// none. The HOST header carries the port because it is not 80; the posted body is sent as written,
// %20 included.
TEST_F(Internet, RequestsGiveTheBodyOrTheServersStatus) {
  const std::string port = std::to_string(server_->Port());
  struct Case {
    const char* name;
    std::string text;
    std::string result, error;
  } cases[] = {
      {"a resource", "InternetGet \"" + U("/hello.txt") + "\" \"r\" \"HideProgress\"", "Hello", ""},
      {"404 with its text", "InternetGet \"" + U("/missing") + "\" \"r\" \"HideProgress\"", "", "404 Not Found"},
      {"a status without text", "InternetGet \"" + U("/notext") + "\" \"r\" \"HideProgress\"", "",
       "404 " + vl::Msg(204)},
      {"a redirect is followed", "InternetGet \"" + U("/redirect") + "\" \"r\" \"HideProgress\"", "Hello", ""},
      {"an absolute redirect", "InternetGet \"" + U("/redirect-abs") + "\" \"r\" \"HideProgress\"", "Hello", ""},
      {"Basic authentication refused", "InternetGet \"" + U("/secret") + "\" \"r\" \"HideProgress\"", "",
       "401 Unauthorized"},
      {"Basic authentication",
       "SetVar \"[HTTPUserID]\" \"ann\"\nSetVar \"[HTTPUserPassword]\" \"pw\"\nInternetGet \"" + U("/secret") +
           "\" \"r\" \"HideProgress\"",
       "secret", ""},
      {"agent, referrer and the port in the host",
       "SetVar \"[HTTPAgent]\" \"Quiz 1.0\"\nSetVar \"[HTTPReferrer]\" \"http://ref/\"\nInternetGet \"" +
           U("/headers") + "\" \"r\" \"HideProgress\"",
       "UA=Quiz 1.0|REF=http://ref/|HOST=127.0.0.1:" + port, ""},
      {"[HTTPPort] replaces the port",
       "SetVar \"[HTTPPort]\" \"" + port + "\"\nInternetGet \"http://127.0.0.1/hello.txt\" \"r\" \"HideProgress\"",
       "Hello", ""},
      {"a post is form-encoded", "InternetPost \"" + U("/echo") + "\" \"a=1&b=%20\" \"r\"",
       "CT=application/x-www-form-urlencoded|BODY=a=1&b=%20", ""},
      {"a closed port", "InternetGet \"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/\" \"r\" \"HideProgress\"",
       "", "Connection refused"},
      {"a bad address", "InternetGet \"http://:80/x\" \"r\" \"HideProgress\"", "", "The URL is invalid"},
  };
  // All cases run on the same runner, one after another.
  for (const Case& c : cases) {
    run.Run(c.text + "\n");
    EXPECT_EQ(run.V("r"), c.result) << c.name;
    EXPECT_EQ(run.V("LastError"), c.error) << c.name;
  }
}

// /bytes serves the 256 byte values 0 to 255 in order, so a NUL or a high byte changed or dropped
// anywhere fails the comparison. The trace holds one tab-separated line per request: method, URL
// and status.
TEST_F(Internet, BodiesStayByteExact) {
  run.Run("InternetGet \"" + U("/bytes") + "\" \"r\" \"HideProgress\"\n");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(run.V("r"), all);
  EXPECT_EQ(run.V("DownloadProgress"), "100");
  EXPECT_EQ(run.Trace("http"), std::vector<std::string>{"http\tGET\t" + U("/bytes") + "\t200"});
}

TEST_F(Internet, DownloadWritesTheFileAndShowsItsWindow) {
  run.Run("DownloadFile \"" + U("/big?mb=6") + "\" \"" + Target("big.bin") + "\" \"\"\n");
  EXPECT_EQ(run.V("LastError"), "");
  EXPECT_EQ(run.V("DownloadProgress"), "100");
  const std::string got = ReadFileBytes(dir / "big.bin");
  // 6u << 20 is 6,291,456 bytes.
  ASSERT_EQ(got.size(), 6u << 20);
  // Checks every 4099th byte against its offset modulo 256: offset 4099 must hold 3.
  for (size_t i = 0; i < got.size(); i += 4099) ASSERT_EQ(static_cast<uint8_t>(got[i]), i % 256) << i;
  // The progress window was recorded twice in the trace and is gone at the end.
  EXPECT_EQ(run.Trace("window").size(), 2u);
  EXPECT_FALSE(vl::ProgressWindowShown());
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The download target f must not exist after any case, and a 404 over kept.txt must leave its
// content "old". The last line checks that a failed transfer does not block the next request.
TEST_F(Internet, FailedDownloadsLeaveNoFileAndKeepWhatWasThere) {
  WriteFileBytes(dir / "kept.txt", "old");
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"404", "DownloadFile \"" + U("/missing") + "\" \"" + Target("f") + "\" \"HideProgress\"", "404 Not Found"},
      {"closed early", "DownloadFile \"" + U("/short") + "\" \"" + Target("f") + "\" \"HideProgress\"",
       "The connection closed before the whole reply arrived"},
      {"a stall beyond the timeout",
       "SetVar \"[HTTPTimeOut]\" \"300\"\nDownloadFile \"" + U("/stall") + "\" \"" + Target("f") + "\" \"HideProgress\"",
       "The operation timed out"},
      {"an existing file stays",
       "DownloadFile \"" + U("/missing") + "\" \"" + Target("kept.txt") + "\" \"HideProgress\"", "404 Not Found"},
  };
  for (const Case& c : cases) {
    run.Run(c.text + "\n");
    EXPECT_EQ(run.V("LastError"), c.error) << c.name;
    EXPECT_FALSE(fs::exists(dir / "f")) << c.name;
  }
  EXPECT_EQ(ReadFileBytes(dir / "kept.txt"), "old");
  // Only kept.txt is in the folder: no partial file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // And the next request works.
  run.Run("InternetGet \"" + U("/hello.txt") + "\" \"r\" \"HideProgress\"\n");
  EXPECT_EQ(run.V("r"), "Hello");
}

TEST_F(Internet, WithoutALengthProgressCountsBytesDown) {
  run.Run("DownloadFile \"" + U("/nolength") + "\" \"" + Target("n") + "\" \"HideProgress\"\n");
  EXPECT_EQ(run.V("LastError"), "");
  // Without a Content-Length, progress is the byte count negated: 3000 bytes give -3000.
  EXPECT_EQ(run.V("DownloadProgress"), "-3000");
  EXPECT_EQ(ReadFileBytes(dir / "n"), std::string(3000, 'x'));
}

// Both ways of cancelling, 150 after the download starts, must stop it, leave no file, close the
// progress window and let the action go on to set [after].
TEST_F(Internet, ACancelWrittenByAnotherActionStopsTheDownload) {
  const std::string slow = U("/slow?size=400000&ms=5");
  std::error_code ec;
  for (const char* how : {"TestAfter \"150\" \"SetVar '[DownloadProgress]' 'cancel'\"", "TestAfter \"150\" \"TestPressCancel\""}) {
    // Clears the file a previous round may have left; the error code absorbs "not found".
    fs::remove(dir / "c", ec);
    run.Run(std::string(how) + "\nDownloadFile \"" + slow + "\" \"" + Target("c") + "\" \"\"\nSetVar \"[after]\" \"1\"\n");
    EXPECT_EQ(run.V("after"), "1") << how;
    EXPECT_FALSE(fs::exists(dir / "c")) << how;
    EXPECT_TRUE(fs::is_empty(dir.path())) << how;
    EXPECT_FALSE(vl::ProgressWindowShown()) << how;
  }
}

// A request started while the download runs is refused with a fixed message and gets nothing,
// while the download still completes all 60000 bytes.
TEST_F(Internet, OneTransferAtATime) {
  run.Run("TestAfter \"100\" \"InternetGet '" + U("/hello.txt") +
          "' 'got2' 'HideProgress'|SetVar '[seconderr]' '[LastError]'\"\n"
          "DownloadFile \"" + U("/slow?size=60000&ms=5") + "\" \"" + Target("s") + "\" \"HideProgress\"\n");
  EXPECT_EQ(run.V("seconderr"), vl::Msg(349));
  EXPECT_EQ(run.V("got2"), "");
  EXPECT_EQ(fs::file_size(dir / "s"), 60000u);
  // The download's own success does not overwrite the refusal written into LastError.
  EXPECT_EQ(run.V("LastError"), vl::Msg(349)) << "the refused request's report stays";
  // Once it has ended the next one runs.
  run.Run("InternetGet \"" + U("/hello.txt") + "\" \"r\" \"HideProgress\"\n");
  EXPECT_EQ(run.V("r"), "Hello");
}

// Sizes are 64-bit: 5368709120 is 5 GiB, beyond 32 bits. A 0 size still reads as not existing, and
// a size that cannot be known is -1 with an error.
TEST_F(Internet, SizesAndExistence) {
  struct Case {
    std::string path;
    const char* size;
    const char* exists;
    std::string error;
  } cases[] = {
      {"/hello.txt", "5", "True", ""},
      {"/huge", "5368709120", "True", ""},
      {"/empty", "0", "False", ""},  // a size of 0 is a size, but nothing is there
      {"/nolength", "-1", "False", "The server did not give the size"},
      {"/missing", "-1", "False", "404 Not Found"},
  };
  for (const Case& c : cases) {
    run.Run("InternetFileSize \"" + U(c.path) + "\" \"size\"\nSetVar \"[e]\" \"[LastError]\"\nInternetFileExists \"" +
            U(c.path) + "\" \"there\"\n");
    EXPECT_EQ(run.V("size"), c.size) << c.path;
    EXPECT_EQ(run.V("there"), c.exists) << c.path;
    EXPECT_EQ(run.V("e"), c.error) << c.path;
    // InternetFileExists runs last and must leave LastError empty even for /missing.
    EXPECT_EQ(run.V("LastError"), "") << "InternetFileExists reports nothing: " << c.path;
  }
}

// A host whose system reports no network: only this machine is reached.
class OfflineHost : public vl::QtNetHost {
 public:
  // The only override: everything else is the real Qt host.
  bool Online() override { return false; }
};

TEST_F(Internet, WithoutANetworkOnlyThisMachineIsReached) {
  OfflineHost offline;
  vl::SetNetHost(&offline);
  run.Run("CheckInternetConnection \"c\"\nConnectToInternet \"d\"\nDisconnectFromInternet\n"
          "InternetGet \"http://host.invalid/x\" \"r\" \"HideProgress\"\nSetVar \"[e]\" \"[LastError]\"\n"
          "InternetGet \"" + U("/hello.txt") + "\" \"r\" \"HideProgress\"\n");
  // The host is cleared straight after the run, before any check.
  vl::SetNetHost(nullptr);
  EXPECT_EQ(run.V("c"), "False");
  EXPECT_EQ(run.V("d"), "False");
  EXPECT_EQ(run.V("e"), vl::Msg(344));
  EXPECT_EQ(run.V("r"), "Hello");
}

TEST_F(Internet, InternetLinkUsesTheDesktopsOpener) {
  TempDir bin;
  WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (bin / "opened").string() + "\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  vl::NetPublicationTexts().internetError = "cannot open";
  // PATH holds only the script's folder, so it is the opener found.
  qputenv("PATH", QByteArray::fromStdString(bin.path().string()));
  run.Run("InternetLink \"mailto:ann@example.org\"\n");
  EXPECT_EQ(run.V("LastError"), "");
  // The opener is another process: wait for what it wrote in real time (the
  // test's clock may be virtual), up to 10 s on a loaded machine.
  for (int i = 0; i < 1000 && ReadFileBytes(bin / "opened").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // With no opener on PATH the command fails with the text set in NetPublicationTexts.
  qputenv("PATH", "/nonexistent");
  run.Run("InternetLink \"http://x/\"\n");
  // PATH and the texts are put back before the checks.
  qputenv("PATH", path);
  vl::NetPublicationTexts() = {};
  EXPECT_EQ(run.V("LastError"), "cannot open");
  EXPECT_EQ(ReadFileBytes(bin / "opened"), "mailto:ann@example.org");
}

// A TLS server with a freshly made certificate: the first request fails naming a self-signed
// certificate, and after TrustExtraCertificates the same request succeeds; an empty path clears
// the trust again.
TEST_F(Internet, HttpsChecksTheCertificate) {
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  ASSERT_TRUE(MakeTestCertificate(cert, key));
  ServerProcess https("http_server.py", {"--seconds", "60", "--requests", "10", "--tls", QString::fromStdString(cert),
                                         QString::fromStdString(key)});
  ASSERT_GT(https.Port(), 0);
  const std::string get =
      "InternetGet \"https://127.0.0.1:" + std::to_string(https.Port()) + "/hello.txt\" \"r\" \"HideProgress\"\n";
  run.Run(get);
  EXPECT_EQ(run.V("r"), "");
  EXPECT_NE(run.V("LastError").find("self-signed"), std::string::npos) << run.V("LastError");
  vl::QtNetHost::TrustExtraCertificates(cert);
  run.Run(get);
  vl::QtNetHost::TrustExtraCertificates("");
  EXPECT_EQ(run.V("LastError"), "");
  EXPECT_EQ(run.V("r"), "Hello");
}

// An address without a scheme is http on port 80; the scheme's case does not matter. A positive
// portVar overrides the URL's port, while 0 and -1 keep it. IPv6 brackets are stripped, and
// spaces, CR and LF in the path become '+', so no line break reaches the request. Port 0, a port
// above 65535, an empty host and a host with a space are invalid.
TEST(HttpHead, AddressesAsTheCommandsReadThem) {
  struct Case {
    const char* url;
    int64_t portVar;
    const char* host;
    int port;
    const char* path;
    bool secure, valid;
  } cases[] = {
      {"http://a.b/c/d?x=1", -1, "a.b", 80, "/c/d?x=1", false, true},
      {"HTTPS://a.b", -1, "a.b", 443, "/", true, true},
      {"https://a.b/?u=http://c/", -1, "a.b", 443, "/?u=http://c/", true, true},
      {"a.b/x", -1, "a.b", 80, "/x", false, true},
      {"http://a.b:8080/x", -1, "a.b", 8080, "/x", false, true},
      {"http://a.b:8080/x", 81, "a.b", 81, "/x", false, true},
      {"http://a.b/x", 0, "a.b", 80, "/x", false, true},
      {"http://[::1]:81/x", -1, "::1", 81, "/x", false, true},
      {"http://a.b/x y\r\nEvil: 1", -1, "a.b", 80, "/x+y++Evil:+1", false, true},
      {"http://a.b:0/", -1, "", 80, "/", false, false},
      {"http://a.b:99999/", -1, "", 80, "/", false, false},
      {"http:///x", -1, "", 80, "/x", false, false},
      {"http://a b/x", -1, "", 80, "/x", false, false},
  };
  for (const auto& c : cases) {
    vl::InternetAddress a = vl::ParseInternetAddress(c.url, c.portVar);
    EXPECT_EQ(a.valid, c.valid) << c.url;
    // Fields of an invalid address are not checked.
    if (!c.valid) continue;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.path, c.path) << c.url;
    EXPECT_EQ(a.secure, c.secure) << c.url;
  }
}

TEST(HttpHead, StatusLinesAndLengths) {
  vl::HttpHead h;
  // Content-Length 5368709120 needs 64 bits; Location loses the spaces around it.
  ASSERT_TRUE(vl::ParseHttpHead("HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\nLocation:  /x \r\n\r\n", h));
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.contentLength, 5368709120LL);
  EXPECT_EQ(h.location, "/x");
  // The head is accepted with only LF line ends and no reason text. A malformed, doubled,
  // overflowing or chunked length gives -1; a protocol other than HTTP, a four-digit status or a
  // missing status reject the head.
  struct Case {
    const char* head;
    bool ok;
    int64_t length;
  } cases[] = {
      {"HTTP/1.0 404\n\n", true, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\n", true, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", true, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", true, -1},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", true, -1},
      {"ICY 200 OK\r\n\r\n", false, -1},
      {"HTTP/1.0 2000 OK\r\n\r\n", false, -1},
      {"HTTP/1.0\r\n\r\n", false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::ParseHttpHead(c.head, h), c.ok) << c.head;
    // h is reused between cases, so its length is checked only where parsing succeeded.
    if (c.ok) EXPECT_EQ(h.contentLength, c.length) << c.head;
  }
  EXPECT_EQ(vl::HttpStatusError(42, ""), "404 " + vl::Msg(204));
  // A 2xx status is no error.
  EXPECT_EQ(vl::HttpStatusError(299, "x"), "");
  // The offset just past the blank line: 17 bytes of status line, 6 of "A: b\r\n" and 2 more give
  // 25; without the blank line it is 0.
  EXPECT_EQ(vl::HttpHeadEnd("HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody"), 25u);
  EXPECT_EQ(vl::HttpHeadEnd("HTTP/1.0 200 OK\r\nA: b\r\n"), 0u);
}

}  // namespace
