// The upload worker against a real FTP server (pyftpdlib) on 127.0.0.1:
// anonymous and user uploads, refusals, a server that drops the transfer, a
// missing file, FTPS with a certificate the client trusts and one it does
// not, and who frees the request when.
#include "engine/core/window/FtpUpload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/base/Clock.h"
#include "platform/msg/Message.h"
#include "tests/peers/FtpServer.h"

namespace {

// Lies above WM_USER, where an application's own messages belong. Upload passes it to the worker
// and its window procedure compares incoming messages with it.
constexpr plat::UINT kUploadDone = plat::WM_USER + 55;

// Opened in binary, so no byte is converted. A file that is missing reads as an empty string,
// which fails a comparison with content_ instead of throwing.
std::string ReadDisk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test works in its own temporary folder. SetUp writes the file to send and sets the upload
// options, StartServer adds the port of a running server to them, and Upload plays the part of the
// game window that waits for the result.
class FtpUploadTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here ends SetUp early, and the test body is then not run, but
  // TearDown still is, so it has to cope with members that were never set.
  void SetUp() override {
    if (!peers::FtpServer::Available()) GTEST_SKIP() << "no python3-pyftpdlib here";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kvlm-upload-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Bytes of every value, so a text-mode transfer would show.
    std::mt19937 gen(24);
    // The generator has a fixed seed, so each run sends the same 300000 bytes, plus the four added
    // below.
    content_.resize(300000);
    for (char& c : content_) c = static_cast<char>(gen());
    // A CR LF pair, a lone LF and a lone CR: a transfer that converts line ends would change at
    // least one of them.
    content_ += "\r\n\n\r";
    local_ = dir_ + "/match-1.rep";
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before an upload opens it.
    std::ofstream(local_, std::ios::binary) << content_;
    FtpUploadOptions options;
    options.security = plat::FtpSecurity::Plain;
    SetFtpUploadOptions(options);
  }
  // The options are set through a free function and would outlive the fixture, so they go back to
  // their defaults for the next test. An empty dir_ means that SetUp stopped before the folder
  // existed.
  void TearDown() override {
    SetFtpUploadOptions({});
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Changes the port alone and keeps the security that SetUp or the test has set. The port is read
  // after Start, once the server is running. A failed assertion here leaves this helper but not
  // the calling test.
  void StartServer(peers::FtpServerConfig config = {}) {
    server_ = std::make_unique<peers::FtpServer>(std::move(config));
    ASSERT_TRUE(server_->Start()) << server_->Error();
    FtpUploadOptions options = GetFtpUploadOptions();
    options.port = server_->Port();
    SetFtpUploadOptions(options);
  }

  // Starts an upload that reports to a window of this thread and waits for
  // its message: the result, with the request adopted.
  struct Outcome {
    bool posted = false;
    // Neither 1 for success nor 0 for failure, so a result that never came can't pass for either.
    intptr_t result = -1;
    std::unique_ptr<FtpUploadRequest> request;
  };
  // Starts the worker and then pumps this thread's messages until the result arrives or a minute
  // has passed. An empty `local` stands for the file that SetUp wrote.
  Outcome Upload(const char* folder, const char* name, const char* user, const char* password,
                 const std::string& local = "") {
    Outcome out;
    // The procedure writes to `out` by reference, so the window must be destroyed before this
    // function returns.
    plat::HWND wnd =
        plat::CreateWindowWithProc([&](plat::HWND, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) {
          if (msg == kUploadDone) {
            out.posted = true;
            out.result = lp;
            // Takes over the request whose value came in wp. From here the unique_ptr in the
            // outcome frees it.
            out.request = AdoptFtpUploadRequest(wp);
          }
          return plat::LRESULT{0};
        });
    FtpUploadHandle h = StartFtpUpload((local.empty() ? local_ : local).c_str(), "127.0.0.1", folder, name,
                                       user, password, wnd, kUploadDone);
    EXPECT_TRUE(h);
    const uint64_t end = plat::GetTickCount64() + 60000;
    plat::MSG msg;
    // The result is handled when this thread dispatches it, so the loop must keep pumping. The 50
    // ms limit on the wait lets the deadline be checked even if no message comes.
    while (!out.posted && plat::GetTickCount64() < end) {
      plat::MsgWaitForMultipleObjects({}, 50);
      while (plat::PeekMessage(&msg, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
    }
    // The message can arrive while the worker is still finishing, so its end is awaited
    // separately.
    EXPECT_TRUE(h.Wait(10000));
    plat::DestroyWindow(wnd);
    return out;
  }

  std::string dir_, local_, content_;
  std::unique_ptr<peers::FtpServer> server_;
};

TEST_F(FtpUploadTest, StoresTheFileByteForByteAnonymouslyAndAsAUser) {
  StartServer();
  // The second case stores into this folder, so it must exist first. The path is joined without a
  // separator, as Root() ends in one.
  std::filesystem::create_directories(server_->Root() + "replays");
  struct Case {
    const char* name;
    const char* folder;
    const char* file;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"anonymous, no folder", "", "match-1.rep", "", ""},
      {"a user into a folder", "replays/", "user.rep", "replay", "s3cret!"},
  };
  for (const Case& c : cases) {
    Outcome o = Upload(c.folder, c.file, c.user, c.password);
    ASSERT_TRUE(o.posted) << c.name;
    EXPECT_EQ(o.result, 1) << c.name << "\n" << server_->Log();
    ASSERT_TRUE(o.request) << c.name;
    // The worker's flag is checked as well as the result in the message, since the two travel
    // separately.
    EXPECT_EQ(o.request->done.load(), 1);
    // The credentials are gone from the request the receiver gets.
    EXPECT_EQ(std::string(o.request->password, sizeof o.request->password), std::string(32, '\0')) << c.name;
    EXPECT_EQ(std::string(o.request->user, sizeof o.request->user), std::string(32, '\0')) << c.name;
    EXPECT_STREQ(o.request->remoteFile, c.file);
    // Compared inside EXPECT_TRUE so that a failure doesn't print two 300 KB binary strings.
    EXPECT_TRUE(ReadDisk(server_->Root() + c.folder + c.file) == content_) << c.name;
  }
  // Never in the server's log either, since the client sends it only after
  // USER; the worker itself writes no log.
  EXPECT_EQ(server_->Log().find("s3cret!"), std::string::npos);
}

TEST_F(FtpUploadTest, RefusalsAndBreaksReportFailure) {
  struct Case {
    const char* name;
    peers::FtpServerConfig config;
    const char* user;
    const char* password;
    std::string local;
  };
  peers::FtpServerConfig cut;
  // Well below the 8 MiB that this case sends, so the connection breaks with most of the file
  // still to go.
  cut.cutAfterBytes = 100000;
  peers::FtpServerConfig noAnonymous;
  noAnonymous.anonymousWrites = false;
  const Case cases[] = {
      {"a wrong password", {}, "replay", "wrong", ""},
      {"a user who may not write", {}, "reader", "look", ""},
      {"no anonymous login", noAnonymous, "", "", ""},
      {"the server drops the transfer", cut, "replay", "s3cret!", ""},
      {"a missing local file", {}, "replay", "s3cret!", "/nonexistent/kvlm/none.rep"},
  };
  for (const Case& c : cases) {
    // A new server for each case gives it an empty log, so the search for USER below can't find a
    // login of an earlier case.
    StartServer(c.config);
    std::string local = c.local;
    // The name is a char pointer. Making one side a std::string compares the text and not the
    // addresses.
    if (c.name == std::string("the server drops the transfer")) {
      local = dir_ + "/big.rep";
      std::ofstream(local, std::ios::binary) << std::string(8 << 20, 'x');
    }
    Outcome o = Upload("", "f.rep", c.user, c.password, local);
    ASSERT_TRUE(o.posted) << c.name;
    EXPECT_EQ(o.result, 0) << c.name << "\n" << server_->Log();
    // A broken transfer may leave a part of the file behind, but it must be shorter than the
    // 8388608 bytes sent.
    if (std::filesystem::exists(server_->Root() + "f.rep")) {
      EXPECT_LT(std::filesystem::file_size(server_->Root() + "f.rep"), 8u << 20) << c.name;
    }
    // The worker has to find out that the file can't be read before it logs in, so the server must
    // not have seen a USER command.
    if (c.name == std::string("a missing local file")) {
      EXPECT_EQ(server_->Log().find("USER"), std::string::npos) << "connected for a missing file";
    }
    server_.reset();
  }
}

TEST_F(FtpUploadTest, WithoutAWindowTheWorkerFreesTheRequestAndPostsNothing) {
  StartServer();
  FtpUploadHandle h =
      StartFtpUpload(local_.c_str(), "127.0.0.1", "", "quiet.rep", "", "", nullptr, kUploadDone);
  ASSERT_TRUE(h.Wait(60000));
  EXPECT_TRUE(ReadDisk(server_->Root() + "quiet.rep") == content_);
  plat::MSG msg;
  // Checked after the wait: the worker has ended, so nothing can be posted later and slip past
  // this look at the queue.
  EXPECT_FALSE(plat::PeekMessage(&msg, plat::PM_REMOVE));
  // A leak of the request would show in the sanitizer build.
}

TEST_F(FtpUploadTest, AWindowGoneBeforeTheResultLeavesTheRequestToTheWorker) {
  StartServer();
  plat::HWND wnd = plat::CreateWindowWithProc([](plat::HWND, plat::UINT msg, plat::WPARAM, plat::LPARAM) {
    if (msg == kUploadDone) ADD_FAILURE() << "a destroyed window got the result";
    return plat::LRESULT{0};
  });
  FtpUploadHandle h = StartFtpUpload(local_.c_str(), "127.0.0.1", "", "late.rep", "", "", wnd, kUploadDone);
  // Destroyed right after the start, while the worker still has to connect and send 300004 bytes,
  // so the result normally finds no window.
  plat::DestroyWindow(wnd);
  ASSERT_TRUE(h.Wait(60000));
  EXPECT_TRUE(ReadDisk(server_->Root() + "late.rep") == content_);
}

TEST_F(FtpUploadTest, ASettingMayAskForTlsOnlyWhenOffered) {
  // A plain server: TLS required refuses it before any login, TLS when
  // offered falls back to plain FTP.
  StartServer();
  // Read back after StartServer, so that the server's port is kept when the security changes.
  FtpUploadOptions options = GetFtpUploadOptions();
  options.security = plat::FtpSecurity::Tls;
  SetFtpUploadOptions(options);
  Outcome o = Upload("", "strict.rep", "replay", "s3cret!");
  EXPECT_EQ(o.result, 0);
  EXPECT_FALSE(std::filesystem::exists(server_->Root() + "strict.rep"));
  // With TLS required and not offered, the client must give up before it sends the user name.
  EXPECT_EQ(server_->Log().find("USER 'replay'"), std::string::npos);
  options.security = plat::FtpSecurity::TlsIfOffered;
  SetFtpUploadOptions(options);
  o = Upload("", "lenient.rep", "replay", "s3cret!");
  EXPECT_EQ(o.result, 1);
  EXPECT_TRUE(ReadDisk(server_->Root() + "lenient.rep") == content_);
}

// FTPS against vsftpd, which requires TLS on control and data connections:
// the certificate the client is told to trust passes, the others are refused
// before anything is sent, and a client set to plain FTP is refused by the
// server.
TEST_F(FtpUploadTest, OverTlsTheServersCertificateMustBeTrusted) {
  if (!peers::VsftpdServer::Installed()) GTEST_SKIP() << "no vsftpd here";
  std::string cert, key;
  ASSERT_TRUE(peers::MakeSelfSignedCertificate(dir_, &cert, &key));
  peers::VsftpdServer server(cert, key);
  ASSERT_TRUE(server.Start()) << server.Error();
  // Another self-signed certificate, which did not sign the server's.
  const std::string otherDir = dir_ + "/other";
  // A folder of its own keeps the second certificate and key apart from the first pair.
  std::filesystem::create_directories(otherDir);
  std::string otherCert, otherKey;
  ASSERT_TRUE(peers::MakeSelfSignedCertificate(otherDir, &otherCert, &otherKey));
  struct Case {
    const char* name;
    plat::FtpSecurity security;
    std::string caFile;
    const char* file;
    intptr_t result;
  };
  const Case cases[] = {
      {"the server's own certificate is trusted", plat::FtpSecurity::Tls, cert, "tls.rep", 1},
      {"TLS when offered takes it", plat::FtpSecurity::TlsIfOffered, cert, "offered.rep", 1},
      {"the system's authorities do not know it", plat::FtpSecurity::Tls, "", "system.rep", 0},
      {"another certificate does not vouch for it", plat::FtpSecurity::Tls, otherCert, "other.rep", 0},
      {"plain FTP is refused by the server", plat::FtpSecurity::Plain, "", "plain.rep", 0},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so a caFile from one case can't decide the next. An empty caFile
    // leaves the decision to the system's authorities.
    FtpUploadOptions options;
    options.port = server.Port();
    options.security = c.security;
    options.caFile = c.caFile;
    SetFtpUploadOptions(options);
    Outcome o = Upload("pub/", c.file, "", "");
    ASSERT_TRUE(o.posted) << c.name;
    EXPECT_EQ(o.result, c.result) << c.name << "\n" << server.Log();
    if (c.result) {
      EXPECT_TRUE(ReadDisk(server.Root() + "pub/" + c.file) == content_) << c.name;
    } else {
      // A refused upload must not leave even an empty file behind.
      EXPECT_FALSE(std::filesystem::exists(server.Root() + "pub/" + c.file)) << c.name;
    }
  }
}

TEST(FtpUploadOptionsTest, ReadsTheUploadSettings) {
  char pattern[] = "/tmp/kvlm-ftpini-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string ini = std::string(pattern) + "/game.ini";
  struct Case {
    const char* text;
    bool ok;
    plat::FtpSecurity security;
    uint16_t port;
    bool passive;
  };
  // Section and key names are matched without regard to case, and absent keys give TLS, port 21
  // and active mode. 70000 doesn't fit a uint16_t and would wrap to 4464, so it must be refused,
  // not cut.
  const Case cases[] = {
      {"", true, plat::FtpSecurity::Tls, 21, false},
      {"[FTP]\r\nSecurity=plain\r\nPort=2121\r\nPassive=1\r\n", true, plat::FtpSecurity::Plain, 2121, true},
      {"[ftp]\r\nsecurity=TLS-if-offered\r\n", true, plat::FtpSecurity::TlsIfOffered, 21, false},
      {"[FTP]\r\nSecurity=none\r\n", false, plat::FtpSecurity::Tls, 21, false},
      {"[FTP]\r\nPort=70000\r\n", false, plat::FtpSecurity::Tls, 21, false},
  };
  for (const Case& c : cases) {
    std::ofstream(ini, std::ios::binary) << c.text;
    FtpUploadOptions o;
    // A value that no case expects. Finding 21 afterwards shows that the reader sets the port
    // itself, even for an empty file or a refused one.
    o.port = 9;
    EXPECT_EQ(ReadFtpUploadOptions(ini.c_str(), &o), c.ok) << c.text;
    EXPECT_EQ(o.security, c.security) << c.text;
    EXPECT_EQ(o.port, c.port) << c.text;
    EXPECT_EQ(o.passive, c.passive) << c.text;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
