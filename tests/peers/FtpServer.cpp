/*
 * Runs real FTP servers as child processes for tests: a pyftpdlib script under Python, and vsftpd
 * with TLS. Each class works in its own temporary folder, which holds the served root, the script
 * or config, and the logs. `Start()` fills that folder, spawns the child and returns true only
 * once the server is known to listen. The Python server picks its own port and reports it through
 * a pipe, while vsftpd is given a port and probed by connecting to it. When a server fails to come
 * up, the error text carries its logs.
 */
#include "tests/peers/FtpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace peers {

namespace {

// argv: root, log file, anonymous writes (0/1), cut-after bytes. Prints
// "PORT <n>" once it listens.
constexpr const char* kScript = R"PY(
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler
from pyftpdlib.servers import FTPServer

root, log, anon, cut = sys.argv[1:5]
cut = int(cut)
logging.basicConfig(filename=log, level=logging.DEBUG)

auth = DummyAuthorizer()
auth.add_user("replay", "s3cret!", root, perm="elradfmw")
auth.add_user("reader", "look", root, perm="elr")
if anon == "1":
    auth.add_anonymous(root, perm="elrw")

class CutDTP(DTPHandler):
    def handle_read(self):
        DTPHandler.handle_read(self)
        if cut and self.tot_bytes_received >= cut:
            logging.info("cutting the transfer after %d bytes", self.tot_bytes_received)
            cmd = self.cmd_channel
            self.close()
            cmd.close()
    handle_read_event = handle_read

handler = FTPHandler
handler.dtp_handler = CutDTP
handler.authorizer = auth
handler.permit_foreign_addresses = False
server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever(timeout=0.2)
)PY";

// Runs a program to its end with its output discarded. `args[0]` must be a path, since posix_spawn
// does not search PATH. True only for a normal exit with status 0, so a child killed by a signal
// counts as failed.
bool RunQuiet(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool FtpServer::Available() {
  // The interpreter may be there without the module, so a trial import follows the cheap check of
  // the file.
  return access(kPython, X_OK) == 0 && RunQuiet({kPython, "-c", "import pyftpdlib"});
}

FtpServer::FtpServer(FtpServerConfig config) : config_(std::move(config)) {}

FtpServer::~FtpServer() {
  // The child must be gone before its folder is removed, as it still logs there.
  Stop();
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

bool FtpServer::Start() {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/kvlm-ftp-XXXXXX";
  if (!mkdtemp(pattern)) {
    error_ = "no temporary folder";
    return false;
  }
  dir_ = pattern;
  root_ = dir_ + "/root/";
  std::filesystem::create_directories(root_);
  // The temporary stream closes at the end of this statement, so the whole script is on disk
  // before Python is started.
  std::ofstream(dir_ + "/server.py") << kScript;
  int out[2];
  if (pipe(out) != 0) return false;
  // The order must match the script's `sys.argv[1:5]`. A cut of 0 means no cut. Otherwise the
  // script compares the total after each read, so with 1000 the transfer ends at the first read
  // that brings it to 1000 or more.
  const std::vector<std::string> args = {kPython,
                                         dir_ + "/server.py",
                                         root_,
                                         dir_ + "/server.log",
                                         config_.anonymousWrites ? "1" : "0",
                                         std::to_string(config_.cutAfterBytes)};
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string errFile = dir_ + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int rc = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end. Otherwise a child that died early would not
  // show as end of file below, and the read loop would sit out its full timeout.
  close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    close(out[0]);
    error_ = "python3 could not start";
    return false;
  }
  // Reads up to the newline, waiting up to 10 seconds for each byte. A timeout or an early exit of
  // the child leaves the line short, and the prefix check then fails.
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (line.rfind("PORT ", 0) != 0) {
    error_ = "the server did not start: " + Log();
    return false;
  }
  // "PORT 40123" gives 40123: the prefix is five characters long.
  port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
  return true;
}

// Asks with SIGTERM, looks 50 times at 20 ms intervals (about a second), then kills. Once the
// child is reaped `pid_` becomes -1, so a second call, such as the destructor's, cannot signal a
// process that has since been given the same id.
void FtpServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Startup failures such as a Python traceback land in stderr.txt, the rest in server.log. A file
// that does not exist adds nothing.
std::string FtpServer::Log() const {
  std::string all;
  for (const char* name : {"/server.log", "/stderr.txt"}) {
    std::ifstream in(dir_ + name, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

bool MakeSelfSignedCertificate(const std::string& dir, std::string* certFile, std::string* keyFile) {
  *certFile = dir + "/cert.pem";
  *keyFile = dir + "/key.pem";
  return RunQuiet({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", *keyFile,
                   "-out", *certFile, "-days", "2", "-subj", "/CN=localhost", "-addext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost"});
}

}  // namespace peers

#include <sys/stat.h>

#include "tests/peers/Loopback.h"

namespace peers {

bool VsftpdServer::Installed() {
  return access(kProgram, X_OK) == 0;
}

VsftpdServer::VsftpdServer(std::string certFile, std::string keyFile)
    : certFile_(std::move(certFile)), keyFile_(std::move(keyFile)) {}

VsftpdServer::~VsftpdServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

bool VsftpdServer::Start() {
  char pattern[] = "/tmp/kvlm-vsftpd-XXXXXX";
  if (!mkdtemp(pattern)) {
    error_ = "no temporary folder";
    return false;
  }
  dir_ = pattern;
  root_ = dir_ + "/root/";
  // vsftpd refuses a login folder it could write to; the uploads go below.
  std::filesystem::create_directories(root_ + "pub");
  std::filesystem::create_directories(dir_ + "/empty");
  // Set by chmod because the umask may have narrowed the mode at creation. The root loses its
  // write bits only after `pub` has been made inside it.
  chmod((root_ + "pub").c_str(), 0777);
  chmod(root_.c_str(), 0555);
  chmod((dir_ + "/empty").c_str(), 0555);
  port_ = FreeLoopbackPort();
  // `background=NO` keeps the server in the spawned process, so `pid_` stays the one to signal and
  // wait for. Only anonymous logins are on, and both login and data must use TLS.
  // `log_ftp_protocol` puts the commands and replies into the log that `Log()` returns.
  std::ofstream(dir_ + "/vsftpd.conf")
      << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_
      << "\nbackground=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
         "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\n"
         "no_anon_password=YES\nanon_umask=022\nanon_root="
      << root_ << "\nsecure_chroot_dir=" << dir_
      << "/empty\n"
         "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_data_ssl=YES\nforce_anon_logins_ssl=YES\n"
         "require_ssl_reuse=NO\nssl_ciphers=HIGH\nrsa_cert_file="
      << certFile_ << "\nrsa_private_key_file=" << keyFile_
      << "\nconnect_from_port_20=NO\npasv_address=127.0.0.1\n"
         "xferlog_enable=YES\ndual_log_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file="
      << dir_ << "/vsftpd.log\nxferlog_file=" << dir_ << "/xfer.log\n";
  const std::string conf = dir_ + "/vsftpd.conf";
  const char* argv[] = {kProgram, conf.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = dir_ + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Comes after the open, so both streams share one open file and one offset; opened separately,
  // they would write over each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&pid_, kProgram, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error_ = "vsftpd could not start";
    return false;
  }
  // Up to 100 tries, 20 ms apart, so about two seconds. A successful connect proves the server
  // listens; the probe is closed at once, but the server still sees it as a client.
  for (int i = 0; i < 100; ++i) {
    const int fd = ConnectToLoopback(port_);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    // An early exit, for instance over a setting vsftpd rejects, ends the wait at once. The child
    // is reaped here, so `pid_` is cleared to keep the destructor from signalling it.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    usleep(20000);
  }
  error_ = "vsftpd did not listen: " + Log();
  return false;
}

std::string VsftpdServer::Log() const {
  std::string all;
  for (const char* name : {"/vsftpd.log", "/stderr.txt"}) {
    std::ifstream in(dir_ + name, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

}  // namespace peers
