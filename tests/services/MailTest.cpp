// SendMail against real SMTP peers on 127.0.0.1: aiosmtpd, which stores each
// message and parses it with Python's e-mail package (servers/smtp_server.py),
// and a scripted peer that records every line it is sent and fails on demand
// (servers/smtp_recorder.py).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <filesystem>
#include <string>

#include "platform/RegistryStore.h"
#include "runtime/Global.h"
#include "runtime/Lifecycle.h"
#include "runtime/Messages.h"
#include "services/HttpHead.h"
#include "services/MachineHosts.h"
#include "services/QtNetHost.h"
#include "services/NetTestSupport.h"
#include "services/ServerProcess.h"
#include "services/SmtpReply.h"
#include "services/Transfers.h"

using namespace vltest;
namespace fs = std::filesystem;

namespace {

// Parses the file as JSON and returns its top-level object. Unreadable or non-object content gives
// an empty object, so every lookup after it is undefined and S() turns it into "".
QJsonObject ReadJson(const fs::path& p) { return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileBytes(p))).object(); }
// QJsonValue::toString returns an empty string for anything that is not a string, so a missing key
// compares as "".
std::string S(const QJsonValue& v) { return v.toString().toStdString(); }

class Mail : public ::testing::Test {
 protected:
  // The real network and processes: these tests are about them.
  vl::MachineHostsScope machine_;
  // The action that points the mail at `port` and sends.
  static std::string To(int port, const std::string& sendMail) {
    return "SetVar \"[MailServer]\" \"127.0.0.1\"\nSetVar \"[MailPort]\" \"" + std::to_string(port) + "\"\n" +
           sendMail + "\n";
  }
  // The recorder's lines, once it has written them.
  static std::vector<std::string> Recorded(ServerProcess& p) {
    std::vector<std::string> out;
    // Waits up to 300 ms, then takes whatever output has arrived. Reading drains the buffer, so a
    // second call returns only lines written since the first.
    p.Process().waitForReadyRead(300);
    // Keeps only the lines the recorder prefixed with "C: ", with that prefix removed. Data lines
    // therefore show up as "D: ...".
    for (const QByteArray& l : p.Process().readAllStandardOutput().split('\n'))
      if (l.startsWith("C: ")) out.push_back(l.mid(3).toStdString());
    return out;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& what) {
    // Matches a whole line exactly, not a substring.
    return std::find(lines.begin(), lines.end(), what) != lines.end();
  }

  // One runner for the whole test. V() and Trace() read what the latest Run left behind.
  NetActionRunner run;
  TempDir store, files;
};

TEST_F(Mail, PlainMailReachesTheServerAsComposed) {
  ServerProcess smtp("smtp_server.py", {"--store", QString::fromStdString(store.path().string())});
  ASSERT_GT(smtp.Port(), 0);
  // "|" separates the two recipients and the four body lines. \xE8 is a single 8-bit byte, both in
  // the subject and in the last body line.
  run.Run(To(smtp.Port(), "SendMail \"ann@example.org|BOB@Example.org\" \"Ann Smith <ann@example.org>\" "
                          "\"Caff\xE8\" \"Hello|.x|..|\xE8 World\" \"\" \"hideprogress\""));
  EXPECT_EQ(run.V("LastError"), "");
  EXPECT_EQ(run.V("MailProgress"), "");
  EXPECT_TRUE(run.Trace("window").empty()) << "HideProgress in any case hides the window";
  // The mail trace line carries the recipients exactly as they were written.
  EXPECT_EQ(run.Trace("mail"), std::vector<std::string>{"mail\tok\tann@example.org|BOB@Example.org"});
  const QJsonObject m = ReadJson(store / "1.json");
  EXPECT_EQ(S(m["mail_from"]), "ann@example.org");
  // The envelope lists the second recipient in lower case, while the To header below keeps the
  // case as written.
  EXPECT_EQ(m["rcpt_tos"].toArray().toVariantList(), (QVariantList{"ann@example.org", "bob@example.org"}));
  const QJsonObject h = m["headers"].toObject();
  EXPECT_EQ(S(h["From"]), "\"Ann Smith\" <ann@example.org>");
  // The To header is folded: its second address goes on a continuation line that starts with a
  // tab.
  EXPECT_EQ(S(h["To"]), "<ann@example.org>,\r\n\t<BOB@Example.org>");
  // The Message-ID takes its domain from the sender's address. The rest of its shape is fixed: VL,
  // eight digits, then two groups of eight upper-case hex digits.
  EXPECT_TRUE(QRegularExpression("^<VL\\d{8}\\$[0-9A-F]{8}\\.\\$[0-9A-F]{8}@example\\.org>$")
                  .match(h["Message-ID"].toString()).hasMatch())
      << S(h["Message-ID"]);
  // The date must have a weekday, a day, a month, a year and a time, followed by either GMT or a
  // numeric offset such as +0100.
  EXPECT_TRUE(QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d "
                                 "(GMT|[+-]\\d{4})$")
                  .match(h["Date"].toString()).hasMatch())
      << S(h["Date"]);
  EXPECT_EQ(S(h["X-Priority"]), "3");
  const QJsonArray parts = m["parts"].toArray();
  // With no HTML and no attachments, the mail is a single text part, not a multipart one.
  ASSERT_EQ(parts.size(), 1);
  EXPECT_EQ(S(parts[0].toObject()["type"]), "text/plain");
  EXPECT_EQ(S(parts[0].toObject()["charset"]), "iso-8859-1");
  // The lines, 8-bit as written; a leading "." arrives as written, so it was
  // doubled on the wire.
  EXPECT_EQ(ReadFileBytes(S(parts[0].toObject()["file"])), "Hello\r\n.x\r\n..\r\n\xE8 World\r\n");
  // The subject is written as raw 8-bit bytes into the stored message, not encoded.
  EXPECT_NE(ReadFileBytes(store / "1.eml").find("Subject: Caff\xE8\r\n"), std::string::npos);
}

// A publication of another script labels its text with its own code page,
// whose bytes the text is; text within Latin-1 stays labelled iso-8859-1.
TEST_F(Mail, TheTextNamesThePublicationsCodePage) {
  ServerProcess smtp("smtp_server.py", {"--store", QString::fromStdString(store.path().string())});
  ASSERT_GT(smtp.Port(), 0);
  // Only the active code page changes between the two mails in the run below. It is set back to
  // 1252 right after the run, so the tests that follow see the usual page.
  ASSERT_TRUE(vl::SetActiveCodePage(1251));
  const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет in 1251
  run.Run(To(smtp.Port(), "SendMail \"ann@example.org\" \"bob@example.org\" \"x\" \"" + privet +
                              "\" \"\" \"hideprogress\"\nSendMail \"ann@example.org\" \"bob@example.org\" \"y\" "
                              "\"Hello\" \"\" \"hideprogress\""));
  vl::SetActiveCodePage(1252);
  EXPECT_EQ(run.V("LastError"), "");
  const QJsonObject cyrillic = ReadJson(store / "1.json")["parts"].toArray()[0].toObject();
  EXPECT_EQ(S(cyrillic["charset"]), "windows-1251");
  EXPECT_EQ(ReadFileBytes(S(cyrillic["file"])), privet + "\r\n");
  // The second mail of the same run is plain ASCII, so it keeps the Latin-1 label even while 1251
  // is active.
  EXPECT_EQ(S(ReadJson(store / "2.json")["parts"].toArray()[0].toObject()["charset"]), "iso-8859-1");
}

TEST_F(Mail, HtmlAndAttachmentsArriveByteForByte) {
  ServerProcess smtp("smtp_server.py", {"--store", QString::fromStdString(store.path().string())});
  ASSERT_GT(smtp.Port(), 0);
  std::string binary;
  // Because 7 and 256 share no factor, the pattern produces every byte value. 70000 bytes is also
  // more than 64 KiB.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7) % 256);
  WriteFileBytes(files / "data.bin", binary);
  WriteFileBytes(files / "notes.txt", "a\r\nb");
  // Registers a content type for .txt, which makes notes.txt arrive as text/plain. data.bin has no
  // such entry and is sent as application/octet-stream. The entry is deleted again right after the
  // run.
  vl::UserRegistry().Write(vl::RegRoot::ClassesRoot, ".txt", "Content Type", vl::RegValue::String("text/plain"));
  run.Run(To(smtp.Port(), "SendMail \"Bob <bob@x.org>\" \"ann@x.org (Ann)\" \"S\" \"<html><b>Hi</b>|</html>\" \"" +
                              (files / "data.bin").string() + "|" + (files / "notes.txt").string() + "\" \"\""));
  vl::UserRegistry().DeleteKey(vl::RegRoot::ClassesRoot, ".txt");
  EXPECT_EQ(run.V("LastError"), "");
  EXPECT_EQ(run.Trace("window").size(), 2u) << "the progress window opened and closed";
  const QJsonObject m = ReadJson(store / "1.json");
  EXPECT_EQ(S(m["headers"].toObject()["From"]), "\"Ann\" <ann@x.org>");
  EXPECT_EQ(S(m["headers"].toObject()["To"]), "\"Bob\" <bob@x.org>");
  // An HTML body produces multipart/mixed around a multipart/alternative (plain, then HTML),
  // followed by the two attachments in the order they were given.
  EXPECT_EQ(m["structure"].toArray().toVariantList(),
            (QVariantList{"multipart/mixed", "multipart/alternative", "text/plain", "text/html",
                          "application/octet-stream", "text/plain"}));
  const QJsonArray parts = m["parts"].toArray();
  ASSERT_EQ(parts.size(), 4);
  // The plain-text alternative that goes with an HTML body is empty.
  EXPECT_EQ(ReadFileBytes(S(parts[0].toObject()["file"])), "");
  EXPECT_EQ(ReadFileBytes(S(parts[1].toObject()["file"])), "<html><b>Hi</b>\r\n</html>\r\n");
  EXPECT_EQ(S(parts[2].toObject()["filename"]), "data.bin");
  EXPECT_EQ(ReadFileBytes(S(parts[2].toObject()["file"])), binary);
  EXPECT_EQ(S(parts[3].toObject()["filename"]), "notes.txt");
  EXPECT_EQ(ReadFileBytes(S(parts[3].toObject()["file"])), "a\r\nb");
  // Base64 lines of 76 characters.
  const std::string raw = ReadFileBytes(store / "1.eml");
  // 23 is the length of the searched text: 9 for filename=, 10 for the quoted "data.bin", and 4
  // for the blank line. So at+23 is the first byte of the base64 body.
  const size_t at = raw.find("filename=\"data.bin\"\r\n\r\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(raw.find("\r\n", at + 23) - (at + 23), 76u);
}

TEST_F(Mail, LoginAndItsRefusal) {
  // --auth makes the server require a login. Each stored message records the name that logged in.
  ServerProcess smtp("smtp_server.py", {"--store", QString::fromStdString(store.path().string()), "--auth"});
  ASSERT_GT(smtp.Port(), 0);
  const std::string send = "SendMail \"b@x.org\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\"";
  run.Run("SetVar \"[MailUserID]\" \"ann\"\nSetVar \"[MailUserPassword]\" \"pw\"\n" + To(smtp.Port(), send));
  EXPECT_EQ(run.V("LastError"), "");
  EXPECT_EQ(S(ReadJson(store / "1.json")["login"]), "ann");
  // Same mail, wrong password. The refusal becomes Msg(207), nothing is stored, and the trace
  // marks the mail as failed, with its recipients.
  run.Run("SetVar \"[MailUserID]\" \"ann\"\nSetVar \"[MailUserPassword]\" \"no\"\n" + To(smtp.Port(), send));
  EXPECT_EQ(run.V("LastError"), vl::Msg(207));
  EXPECT_FALSE(fs::exists(store / "2.json"));
  EXPECT_EQ(run.Trace("mail"), std::vector<std::string>{"mail\tfailed\tb@x.org"});
}

TEST_F(Mail, TheDialogueWithAScriptedPeer) {
  const std::string pwB64 = vl::Base64("secret-pw");
  {
    // Several-line replies; AUTH LOGIN refused: the mail goes without a login
    // and the password is never sent.
    ServerProcess peer("smtp_recorder.py", {"--mode", "ok"});
    ASSERT_GT(peer.Port(), 0);
    run.Run("SetVar \"[MailUserID]\" \"ann\"\nSetVar \"[MailUserPassword]\" \"secret-pw\"\n" +
            To(peer.Port(), "SendMail \"x@y.org\" \"a@y.org\" \"S\" \".lead|.\" \"\" \"HideProgress\""));
    EXPECT_EQ(run.V("LastError"), "");
    const auto lines = Recorded(peer);
    EXPECT_TRUE(Has(lines, "AUTH LOGIN"));
    EXPECT_TRUE(Has(lines, "MAIL FROM:<a@y.org>"));
    EXPECT_TRUE(Has(lines, "D: ..lead"));
    EXPECT_TRUE(Has(lines, "D: .."));
    EXPECT_TRUE(Has(lines, "QUIT"));
    for (const auto& l : lines) EXPECT_EQ(l.find(pwB64), std::string::npos) << l;
  }
  {
    // An empty sender still connects, then fails and says goodbye.
    ServerProcess peer("smtp_recorder.py", {"--mode", "ok"});
    // An empty sender is refused only after the connection is made. QUIT still goes out, but no
    // MAIL FROM is ever sent.
    run.Run(To(peer.Port(), "SendMail \"x@y.org\" \"\" \"S\" \"T\" \"\" \"HideProgress\""));
    EXPECT_EQ(run.V("LastError"), "\"From\" field not specified.");
    const auto lines = Recorded(peer);
    EXPECT_TRUE(Has(lines, "QUIT"));
    EXPECT_FALSE(Has(lines, "MAIL FROM:<>"));
  }
  {
    // With [MailEHLO] off the greeting is HELO, as old servers want.
    ServerProcess peer("smtp_recorder.py", {"--mode", "ok"});
    run.Run("SetVar \"[MailEHLO]\" \"False\"\n" + To(peer.Port(), "SendMail \"x@y.org\" \"a@y.org\" \"S\" \"T\" \"\" \"HideProgress\""));
    const auto lines = Recorded(peer);
    ASSERT_FALSE(lines.empty());
    // rfind(x, 0) == 0 tests that the first recorded command begins with "HELO ".
    EXPECT_EQ(lines[0].rfind("HELO ", 0), 0u) << lines[0];
  }
}

TEST_F(Mail, FailuresOfTheServer) {
  // `error` empty means any non-empty LastError will do. `quit` says whether QUIT should reach the
  // peer. Neither failure mode expects QUIT.
  struct Case {
    const char* mode;
    std::string error;
    bool quit;
  } cases[] = {
      {"rcpt550", "5.1.1 No such user", false},
      {"drop", "", false},
  };
  for (const Case& c : cases) {
    ServerProcess peer("smtp_recorder.py", {"--mode", c.mode});
    ASSERT_GT(peer.Port(), 0);
    // The body is one 3000-character line, so the failure can land while the data is being sent.
    run.Run(To(peer.Port(), "SendMail \"x@y.org\" \"a@y.org\" \"S\" \"" + std::string(3000, 'z') +
                                "\" \"\" \"HideProgress\""));
    if (c.error.empty())
      EXPECT_NE(run.V("LastError"), "") << c.mode;
    else
      EXPECT_EQ(run.V("LastError"), c.error) << c.mode;
    EXPECT_EQ(run.V("MailProgress"), "") << c.mode;
    EXPECT_EQ(Has(Recorded(peer), "QUIT"), c.quit) << c.mode;
    // A failed mail must still clear the busy flag, or the next transfer would see the line as
    // taken.
    EXPECT_FALSE(vl::Transfers().transferBusy) << c.mode;
  }
}

TEST_F(Mail, BadInputIsRefusedClearly) {
  ServerProcess smtp("smtp_server.py", {"--store", QString::fromStdString(store.path().string())});
  ASSERT_GT(smtp.Port(), 0);
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"< without >", "SendMail \"Bob <bob@x.org\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\"",
       "Unable to parse email address"},
      {"sender without @", "SendMail \"b@x.org\" \"ann\" \"S\" \"T\" \"\" \"HideProgress\"",
       "\"From\" address not complete."},
      {"no recipients", "SendMail \"\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\"",
       "\"SendTo\" field not specified."},
      {"a missing attachment", "SendMail \"b@x.org\" \"a@x.org\" \"S\" \"T\" \"" + (files / "none.bin").string() +
                                   "\" \"HideProgress\"",
       vl::ErrorText(2)},
      {"a line break in the subject", "SendMail \"b@x.org\" \"a@x.org\" \"S[#13][#10]Bcc: c@x.org\" \"T\" \"\" \"HideProgress\"",
       "A line break in the sender, the recipients or the subject cannot be sent"},
      {"a line break in a recipient", "SendMail \"b@x.org[#10]RCPT TO:<c@x.org>\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\"",
       "A line break in the sender, the recipients or the subject cannot be sent"},
  };
  for (const Case& c : cases) {
    run.Run(To(smtp.Port(), c.text));
    EXPECT_EQ(run.V("LastError"), c.error) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(store.path())) << "nothing was delivered";
  // A port that is not a number is refused before any connection is tried.
  run.Run("SetVar \"[MailServer]\" \"127.0.0.1\"\nSetVar \"[MailPort]\" \"25x\"\n"
          "SendMail \"b@x.org\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\"\n");
  EXPECT_EQ(run.V("LastError"), "[MailPort] is not a port number: 25x");
}

TEST_F(Mail, TheServerIsAskedForAndForgottenAfterAFailedConnection) {
  // No server: the question is asked; the headless dialogs cancel it.
  run.Run("SendMail \"b@x.org\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\"\n");
  EXPECT_EQ(run.V("LastError"), vl::Msg(249));
  const auto dialogs = run.Trace("dialog");
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs[0].rfind("dialog\tinput\t", 0), 0u) << dialogs[0];
  // A closed port: the server is forgotten.
  QTcpServer s;
  // Listening on port 0 gets a free port from the system. Closing it straight away leaves a port
  // on which connections are refused.
  s.listen(QHostAddress::LocalHost, 0);
  const int port = s.serverPort();
  s.close();
  run.Run(To(port, "SendMail \"b@x.org\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\""));
  EXPECT_EQ(run.V("LastError"), vl::Msg(248) + " 127.0.0.1");
  // After a failed connection, [MailServer] is cleared in the same session, so the next mail asks
  // again.
  EXPECT_EQ(run.V("MailServer"), "");
}

TEST_F(Mail, CancelledThroughMailProgress) {
  ServerProcess peer("smtp_recorder.py", {"--mode", "slow"});
  ASSERT_GT(peer.Port(), 0);
  // 8 << 20 is 8 MiB, which keeps the slow peer busy well past the cancel at 300 virtual ms.
  WriteFileBytes(files / "big.bin", std::string(8 << 20, 'q'));
  // Inside TestAfter the single quotes stand for double quotes. The SetVar runs as a separate
  // timer action while the mail is still being sent.
  run.Run("TestAfter \"300\" \"SetVar '[MailProgress]' 'cancel'\"\n" +
          To(peer.Port(), "SendMail \"x@y.org\" \"a@y.org\" \"S\" \"T\" \"" + (files / "big.bin").string() + "\" \"\""));
  EXPECT_EQ(run.V("LastError"), vl::Msg(250));
  EXPECT_EQ(run.V("MailProgress"), "");
  const auto lines = Recorded(peer);
  EXPECT_FALSE(Has(lines, "QUIT"));
  // A line starting with "(data" is taken as the sign that the final dot was sent. No recorded
  // line may start that way.
  for (const auto& l : lines) EXPECT_NE(l.rfind("(data", 0), 0u) << "the final dot was sent";
  EXPECT_FALSE(vl::ProgressWindowShown());
}

TEST_F(Mail, StartTlsWithTheTestsOwnCertificate) {
  const std::string cert = (files / "cert.pem").string(), key = (files / "key.pem").string();
  ASSERT_TRUE(MakeTestCertificate(cert, key));
  ServerProcess smtp("smtp_server.py",
                     {"--store", QString::fromStdString(store.path().string()), "--tls", QString::fromStdString(cert),
                      QString::fromStdString(key)});
  ASSERT_GT(smtp.Port(), 0);
  const std::string send = To(smtp.Port(), "SendMail \"b@x.org\" \"a@x.org\" \"S\" \"T\" \"\" \"HideProgress\"");
  // Not trusted: refused, with the reason.
  run.Run(send);
  // An untrusted certificate fails like any failed connection. LastError is Msg(248), the host,
  // then the reason in parentheses.
  EXPECT_EQ(run.V("LastError").rfind(vl::Msg(248) + " 127.0.0.1 (", 0), 0u) << run.V("LastError");
  EXPECT_FALSE(fs::exists(store / "1.json"));
  // Trusted: sent encrypted.
  vl::QtNetHost::TrustExtraCertificates(cert);
  run.Run(send);
  // Extra trust is reset before any check, so later runs and tests do not inherit it.
  vl::QtNetHost::TrustExtraCertificates("");
  EXPECT_EQ(run.V("LastError"), "");
  EXPECT_TRUE(ReadJson(store / "1.json")["tls"].toBool());
  // [MailTLS] off: plain, as the server allows.
  run.Run("SetVar \"[MailTLS]\" \"No\"\n" + send);
  EXPECT_EQ(run.V("LastError"), "");
  // The plain mail is stored as 2.json because the refused first run stored nothing.
  EXPECT_FALSE(ReadJson(store / "2.json")["tls"].toBool());
}

TEST_F(Mail, TheCloseWaitsForAMailInProgress) {
  vl::LifecycleContext ctx;
  // mailBusy is shared state. It is reset at the end so that other tests can close normally.
  vl::Transfers().mailBusy = true;
  // The headless dialogs answer with the first button: the close is refused.
  EXPECT_FALSE(vl::Lifecycle().CloseQuery(ctx));
  EXPECT_EQ(ctx.refusedBy, "mail");
  vl::Transfers().mailBusy = false;
}

TEST(SmtpReply, RepliesInPiecesAndLines) {
  vl::SmtpReplyReader r;
  // The reader holds the partial "25" until the rest of the line arrives.
  r.Feed("250-first\r\n25");
  vl::SmtpReply rep;
  EXPECT_FALSE(r.Next(rep));
  // This completes "250-AUTH PLAIN LOGIN". "250 last line" then ends the reply. `lines` keeps
  // every line's text, and `text` keeps the last one. "354 go" ends with a bare LF and is still
  // taken as a reply.
  r.Feed("0-AUTH PLAIN LOGIN\r\n250 last line\r\n354 go\n");
  ASSERT_TRUE(r.Next(rep));
  EXPECT_EQ(rep.code, "250");
  EXPECT_EQ(rep.text, "last line");
  EXPECT_EQ(rep.lines, (std::vector<vl::AnsiString>{"first", "AUTH PLAIN LOGIN", "last line"}));
  ASSERT_TRUE(r.Next(rep));
  EXPECT_EQ(rep.code, "354");
  // A bare code ends its reply; short lines go on; long texts are cut at 64.
  r.Feed("ab\r\n221\r\n");
  ASSERT_TRUE(r.Next(rep));
  EXPECT_EQ(rep.code, "221");
  // The text is cut to 64 characters counted from the blank after the code: the blank plus 63 x's.
  // After trimming, 63 x's remain.
  r.Feed("550 " + std::string(100, 'x') + "\r\n");
  ASSERT_TRUE(r.Next(rep));
  EXPECT_EQ(rep.text, std::string(63, 'x'));  // 64 from the blank on, trimmed
  // No line break in sight for ever: the reader gives up.
  r.Feed(std::string(5000, 'y'));
  EXPECT_TRUE(r.Failed());
}

}  // namespace
