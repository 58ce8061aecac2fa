/*
 * Runs a loopback server on one thread that answers framed requests from scripted replies, from
 * defaults or, when one is set, from a GameHost. Loop polls without the mutex, then accepts,
 * reads, answers and writes while holding it. Test threads take the same mutex to script, queue
 * and inspect, and write to wake_ when the loop must look again at once. Scripted answers wait in
 * timed_ until due and then join a client's queue, while the host's messages join it directly.
 * Each pass ends by notifying changed_, on which the Wait methods sleep.
 */
#include "tests/peers/FakeGameServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/Bytes.h"
#include "platform/net/Socket.h"
#include "tests/peers/GameWire.h"
#include "tests/peers/Loopback.h"

namespace peers {

namespace {

constexpr size_t kReadBytes = 65536;
constexpr uint32_t kPieceGapMs = 2;
constexpr int kVirtualClockPollMs = 5;

ServerOptions KeyOnly(std::vector<uint8_t> key) {
  ServerOptions options;
  options.key = std::move(key);
  return options;
}

// Explicit limits win. Otherwise both limits are 65536 bytes with a game host and 16777216 without
// one.
ReaderLimits EffectiveLimits(const ServerOptions& options) {
  if (options.limits) return *options.limits;
  const size_t bytes = options.host ? 64u << 10 : 16u << 20;
  return ReaderLimits{bytes, bytes};
}

}  // namespace

// One accepted client, owned by open_. timed_, touched_ and the host's messages refer to it by id
// and not by pointer, because DropLocked may destroy it while they still wait. The socket is
// closed by DropLocked, not by a destructor.
struct FakeGameServer::Connection {
  Connection(uint64_t connectionId, int socket, const ServerOptions& options)
      : id(connectionId), fd(socket), reader(options.key, EffectiveLimits(options)) {}

  uint64_t id;
  int fd;
  RequestReader reader;
  int32_t sequence = 0;         // packet sequence of the frames sent
  int32_t notificationIds = 0;  // message ids of the notifications sent
  // Bytes not yet sent, from `sent` on; one send takes as much as the socket
  // will.
  std::vector<uint8_t> queue;
  size_t sent = 0;
  size_t Unsent() const { return queue.size() - sent; }
  // Set by a due close; WriteClient drops the client once the queue is empty, so bytes queued
  // earlier still go out.
  bool closeWhenSent = false;
};

FakeGameServer::FakeGameServer(std::vector<uint8_t> key) : FakeGameServer(KeyOnly(std::move(key))) {}

// Stores a default version reply of 28 bytes, with 16 and 1 in its first two words, so a client
// gets past the check without a script. SetDefaultReply can replace it. With a game host neither
// scripts nor defaults are consulted.
FakeGameServer::FakeGameServer(ServerOptions options) : options_(std::move(options)) {
  Reply version;
  version.code = kCheckVersionResult;
  version.data.assign(28, 0);
  plat::PutU32(version.data.data(), 0, 16);
  plat::PutU32(version.data.data(), 4, 1);
  defaults_[kCheckVersionRequest] = version;
  if (options_.host) host_ = std::make_unique<GameHost>(*options_.host);
}

FakeGameServer::~FakeGameServer() {
  Stop();
}

uint64_t FakeGameServer::NowMs() const {
  if (options_.clock) return options_.clock->MonotonicMs();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Left unset, the option means closing on a fault with a game host and staying open without one.
bool FakeGameServer::CloseOnFault() const {
  return options_.closeOnFault.value_or(host_ != nullptr);
}

bool FakeGameServer::Start(uint16_t port, bool smallReceiveBuffer) {
  ListenOptions listen;
  listen.backlog = 256;
  listen.port = port;
  listen.reuseAddress = true;
  // Accepted sockets take the listener's buffer size.
  if (smallReceiveBuffer || options_.smallReceiveBuffer) listen.receiveBuffer = 4096;
  listener_ = ListenOnLoopback(listen, &port_);
  if (listener_ < 0) return false;
  // Every client is accepted in one pass of the loop, until none is waiting.
  plat::SetNonBlocking(listener_);
  // Made before the thread starts, as Loop polls it from its first pass. Being non-blocking, it
  // cannot hold up a Wake or the read that drains it.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// Does nothing if no thread is running. The wake-up is needed because poll may be waiting without
// a time limit, and the descriptors are closed only after the join because the loop uses them
// until then.
void FakeGameServer::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  {
    std::lock_guard lock(mutex_);
    while (!open_.empty()) DropLocked(open_.begin()->first, false, "");
  }
  plat::CloseSocket(listener_);
  close(wake_);
  listener_ = wake_ = -1;
}

void FakeGameServer::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
}

// ---- The script ----

void FakeGameServer::ScriptReply(int32_t requestCode, Reply reply) {
  std::lock_guard lock(mutex_);
  // Replies for one code are used once each, in the order added; when they run out, the code's
  // default answers.
  scripts_[requestCode].push_back(std::move(reply));
}

void FakeGameServer::SetDefaultReply(int32_t requestCode, Reply reply) {
  std::lock_guard lock(mutex_);
  defaults_[requestCode] = std::move(reply);
}

// Goes to the newest open connection and is dropped silently if there is none.
void FakeGameServer::PushNotification(int32_t code, std::vector<uint8_t> data, ReplyMode mode) {
  {
    std::lock_guard lock(mutex_);
    Connection* c = NewestOpenLocked();
    if (!c) return;
    QueueLocked(
        Timed{NowMs(), c->id, Frames(*c, kFrameMessage, ++c->notificationIds, code, data, mode, 4000), mode});
  }
  Wake();
}

void FakeGameServer::StallReading(bool stalled) {
  {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
  }
  // The loop may be asleep on a poll set built with the old value, so it has to build a new one.
  Wake();
}

void FakeGameServer::CloseClient() {
  {
    std::lock_guard lock(mutex_);
    // Queued as due now, behind entries already due, and the close itself still waits for the
    // client's unsent bytes.
    if (Connection* c = NewestOpenLocked()) QueueLocked(Timed{NowMs(), c->id, {}, ReplyMode::kClose});
  }
  Wake();
}

void FakeGameServer::ResetClient() {
  {
    std::lock_guard lock(mutex_);
    if (Connection* c = NewestOpenLocked()) QueueLocked(Timed{NowMs(), c->id, {}, ReplyMode::kReset});
  }
  Wake();
}

// ---- What tests wait for and read ----

bool FakeGameServer::WaitForConnections(int count, uint32_t ms) {
  std::unique_lock lock(mutex_);
  // connections_ is not lowered when a client leaves, so one that came and went still counts here,
  // unlike in WaitForOpenConnections.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return connections_ >= count; });
}

bool FakeGameServer::WaitForRequests(size_t count, uint32_t ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return requests_.size() >= count; });
}

bool FakeGameServer::WaitForGames(int64_t games, uint32_t ms) {
  std::unique_lock lock(mutex_);
  // Without a game host this waits out the full time and returns false.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return host_ && host_->GamesFinished() >= games; });
}

bool FakeGameServer::WaitForOpenConnections(size_t count, uint32_t ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return open_.size() == count; });
}

std::vector<ReceivedRequest> FakeGameServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::vector<uint8_t>> FakeGameServer::Greetings() {
  std::lock_guard lock(mutex_);
  return greetings_;
}

std::vector<std::string> FakeGameServer::Faults() {
  std::lock_guard lock(mutex_);
  return faults_;
}

size_t FakeGameServer::OpenConnections() {
  std::lock_guard lock(mutex_);
  return open_.size();
}

size_t FakeGameServer::HeldInputBytes() {
  std::lock_guard lock(mutex_);
  size_t held = 0;
  for (const auto& [id, c] : open_) held += c->reader.BufferedBytes();
  return held;
}

// ---- The loop ----

FakeGameServer::Connection* FakeGameServer::NewestOpenLocked() {
  // Ids only rise, so the highest key in open_ is the newest client.
  return open_.empty() ? nullptr : open_.rbegin()->second.get();
}

void FakeGameServer::QueueLocked(Timed out) {
  // Kept in order of due time; equal times keep the order they came in.
  auto at = std::upper_bound(timed_.begin(), timed_.end(), out.dueMs,
                             [](uint64_t due, const Timed& t) { return due < t.dueMs; });
  // With 10, 20, 20 and 30 queued, a new 20 goes in just before the 30.
  timed_.insert(at, std::move(out));
}

void FakeGameServer::Loop() {
  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  for (;;) {
    fds.assign({{listener_, POLLIN, 0}, {wake_, POLLIN, 0}});
    ids.clear();
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      for (const auto& [id, c] : open_) {
        short events = static_cast<short>((stalled_ ? 0 : POLLIN) | (c->Unsent() ? POLLOUT : 0));
        // A stalled client with nothing to send is left out altogether: poll reports a hang-up
        // even when no events are asked for, and would return at once again and again.
        if (!events) continue;
        fds.push_back({c->fd, events, 0});
        ids.push_back(id);
      }
      uint64_t due = timed_.empty() ? UINT64_MAX : timed_.front().dueMs;
      if (host_) due = std::min(due, host_->NextDueMs());
      if (due != UINT64_MAX) {
        const uint64_t now = NowMs();
        // Due at 1500 with the time at 1200 waits 300 ms, and anything overdue waits 0. With
        // nothing due the timeout stays -1 and only a socket or Wake ends the wait.
        timeout = due > now ? static_cast<int>(std::min<uint64_t>(due - now, 60000)) : 0;
      }
      // An injected clock can advance without poll noticing, so the real wait is kept short and
      // the due times are looked at again.
      if (options_.clock && (timeout < 0 || timeout > kVirtualClockPollMs)) timeout = kVirtualClockPollMs;
    }
    poll(fds.data(), fds.size(), timeout);
    if (fds[1].revents & POLLIN) {
      uint64_t drained;
      [[maybe_unused]] ssize_t n = read(wake_, &drained, sizeof drained);
    }

    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (fds[0].revents & POLLIN) AcceptClients();
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // ids starts at the third poll entry, after the listener and the wake event. The lookup can
      // fail because handling an earlier client may have dropped this one.
      auto it = open_.find(ids[i - 2]);
      if (it == open_.end()) continue;
      if (!stalled_ && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) ReadClient(*it->second);
      // Answers go out as soon as they are made, not after every other
      // client was read.
      FlushTouched();
    }
    // Comes after the reads, so a reply without delay made in this pass is queued now and written
    // below.
    MoveDueLocked();
    if (host_) {
      host_->Tick(NowMs());
      DeliverHostMessages();
    }
    // The ids are collected first because WriteClient can erase clients from open_, which would
    // upset a loop over the map itself.
    std::vector<uint64_t> writers;
    for (const auto& [id, c] : open_)
      if (c->Unsent() || c->closeWhenSent) writers.push_back(id);
    for (uint64_t id : writers) {
      auto it = open_.find(id);
      if (it != open_.end()) WriteClient(*it->second);
    }
    changed_.notify_all();
  }
}

void FakeGameServer::AcceptClients() {
  for (;;) {
    int error = 0;
    const int sock = plat::AcceptFrom(listener_, &error);
    if (sock < 0) return;
    plat::SetNoDelay(sock);
    const uint64_t id = ++nextConnection_;
    open_.emplace(id, std::make_unique<Connection>(id, sock, options_));
    ++connections_;
    if (host_) host_->Connect(id, NowMs());
  }
}

void FakeGameServer::ReadClient(Connection& c) {
  uint8_t buffer[kReadBytes];
  int error = 0;
  const long n = plat::ReceiveSome(c.fd, buffer, sizeof buffer, &error);
  if (n == 0 || (n < 0 && error != EWOULDBLOCK && error != EINTR)) return DropLocked(c.id, false, "");
  if (n < 0) return;
  RequestReader::Result result;
  c.reader.Feed(buffer, static_cast<size_t>(n), &result);
  if (result.greeted) greetings_.push_back(std::move(result.greeting));
  faults_.insert(faults_.end(), result.faults.begin(), result.faults.end());
  // Copied because handling a request can drop the client and destroy c; from here on only the id
  // is used.
  const uint64_t id = c.id;
  for (ReceivedRequest& request : result.requests) {
    request.connection = id;
    if (open_.count(id)) HandleRequest(*open_[id], request);
  }
  // Requests decoded ahead of a fault in the same read are handled before the client is dropped.
  if (open_.count(id) && (result.broken || (CloseOnFault() && !result.faults.empty())))
    DropLocked(id, false, "");
}

void FakeGameServer::HandleRequest(Connection& c, const ReceivedRequest& request) {
  const uint64_t now = NowMs();
  if (host_) {
    host_->Request(c.id, request, now);
    return DeliverHostMessages();
  }
  requests_.push_back(request);
  // A request that wants no answer is recorded but uses up no scripted reply.
  if (!request.responseExpected) return;
  Reply reply;
  auto script = scripts_.find(request.code);
  if (script != scripts_.end() && !script->second.empty()) {
    reply = std::move(script->second.front());
    script->second.pop_front();
  } else if (auto def = defaults_.find(request.code); def != defaults_.end()) {
    reply = def->second;
  }
  if (reply.mode == ReplyMode::kNever) return;
  const uint64_t due = now + reply.delayMs;
  if (reply.mode == ReplyMode::kClose || reply.mode == ReplyMode::kReset)
    return QueueLocked(Timed{due, c.id, {}, reply.mode});
  std::vector<uint8_t> bytes =
      Frames(c, kFrameResponse, request.messageId, reply.code, reply.data, reply.mode, reply.chunkBytes);
  if (!reply.pieceBytes) return QueueLocked(Timed{due, c.id, std::move(bytes), reply.mode});
  uint64_t pieceDue = due;
  // Ten bytes in pieces of 4 go out as 4, 4 and 2, due at 0, 2 and 4 ms after the first due time.
  for (size_t at = 0; at < bytes.size(); at += reply.pieceBytes, pieceDue += kPieceGapMs) {
    const size_t n = std::min(reply.pieceBytes, bytes.size() - at);
    QueueLocked(
        Timed{pieceDue, c.id, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + n), reply.mode});
  }
}

// Needs host_ to be set. A close or an over-full queue drops a client and re-enters this method
// through DropLocked, so each message looks its connection up afresh, and messages for clients
// already gone are skipped.
void FakeGameServer::DeliverHostMessages() {
  for (HostMessage& m : host_->TakeMessages()) {
    auto it = open_.find(m.connection);
    if (it == open_.end()) continue;
    Connection& c = *it->second;
    switch (m.kind) {
      case HostMessage::Kind::kReply:
        Enqueue(c, Frames(c, kFrameResponse, m.messageId, m.code, m.data, ReplyMode::kNormal, 4000));
        break;
      case HostMessage::Kind::kNotify:
        Enqueue(c, Frames(c, kFrameMessage, ++c.notificationIds, m.code, m.data, ReplyMode::kNormal, 4000));
        break;
      case HostMessage::Kind::kClose:
        DropLocked(m.connection, false, m.reason);
        break;
    }
  }
}

void FakeGameServer::MoveDueLocked() {
  const uint64_t now = NowMs();
  while (!timed_.empty() && timed_.front().dueMs <= now) {
    Timed t = std::move(timed_.front());
    timed_.pop_front();
    auto it = open_.find(t.connection);
    if (it == open_.end()) continue;
    // A reset drops the client at once with whatever is unsent, while a close only marks it.
    if (t.mode == ReplyMode::kReset) {
      DropLocked(t.connection, true, "");
    } else if (t.mode == ReplyMode::kClose) {
      it->second->closeWhenSent = true;
    } else {
      Enqueue(*it->second, std::move(t.bytes));
    }
  }
}

// May drop the client, so c must not be used after the call. The limit covers unsent and new bytes
// together: at 1000, 900 unsent plus 100 new is accepted, and plus 101 resets the connection.
void FakeGameServer::Enqueue(Connection& c, std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  if (c.Unsent() + bytes.size() > options_.maxQueuedBytes)
    return DropLocked(c.id, true, "send queue over " + std::to_string(options_.maxQueuedBytes) + " bytes");
  c.queue.insert(c.queue.end(), bytes.begin(), bytes.end());
  touched_.push_back(c.id);
}

// May drop the client on a send error or a finished close, so callers must not use c afterwards.
void FakeGameServer::WriteClient(Connection& c) {
  while (c.Unsent()) {
    int error = 0;
    const long n = plat::SendSome(c.fd, c.queue.data() + c.sent, c.Unsent(), &error);
    if (n < 0) {
      if (error == EWOULDBLOCK) break;
      if (error == EINTR) continue;
      return DropLocked(c.id, false, "");
    }
    c.sent += static_cast<size_t>(n);
  }
  if (!c.Unsent()) {
    c.queue.clear();
    c.sent = 0;
  } else if (c.sent > c.queue.size() / 2) {
    // Sent bytes are cut off only once they are more than half the queue, which spares moving the
    // rest after every short send. With 1000 queued, 600 sent leaves a queue of 400, while 400
    // sent changes nothing.
    c.queue.erase(c.queue.begin(), c.queue.begin() + static_cast<std::ptrdiff_t>(c.sent));
    c.sent = 0;
  }
  if (c.closeWhenSent && !c.Unsent()) DropLocked(c.id, false, "");
}

void FakeGameServer::FlushTouched() {
  std::vector<uint64_t> ids;
  // Emptied before writing, since a failed write can drop a client and make the host queue
  // messages for others. Their ids then wait for the next flush instead of changing the list being
  // walked.
  ids.swap(touched_);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (uint64_t id : ids) {
    auto it = open_.find(id);
    if (it != open_.end()) WriteClient(*it->second);
  }
}

// Closes one client and does nothing for an id already gone. Callers must hold the mutex. The id
// is taken by value because callers pass c.id, which dies with the erased connection.
void FakeGameServer::DropLocked(uint64_t id, bool reset, const std::string& fault) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  if (!fault.empty()) faults_.push_back(fault);
  const int fd = it->second->fd;
  if (reset) {
    CloseWithReset(fd);
  } else {
    ShutdownSending(fd);
    plat::CloseSocket(fd);
  }
  // Erased before the host is told, so messages it makes on the disconnect no longer find this
  // client.
  open_.erase(it);
  if (host_) {
    host_->Disconnect(id, NowMs());
    DeliverHostMessages();
  }
  changed_.notify_all();
}

std::vector<uint8_t> FakeGameServer::Frames(Connection& c, int32_t type, int32_t messageId, int32_t code,
                                            const std::vector<uint8_t>& data, ReplyMode mode,
                                            int chunkBytes) {
  // Sends these 15 bytes whatever the arguments say, and leaves c.sequence as it was.
  if (mode == ReplyMode::kGarbage)
    return {0xFF, 0xFF, 0xFF, 0xFF, 'n', 'o', 't', ' ', 'a', ' ', 'f', 'r', 'a', 'm', 'e'};
  EncodeOptions encode;
  encode.compress = mode == ReplyMode::kCompressed;
  encode.plain = mode == ReplyMode::kPlain;
  encode.badStage = mode == ReplyMode::kBadStage;
  std::vector<uint8_t> out;
  // c.sequence is handed over by pointer so numbering runs on from one message to the next. A
  // chunk size of zero or less is raised to 1, as a negative one would turn into a huge size_t.
  AppendFrames(out, type, messageId, &c.sequence, EncodeMessage(options_.key, code, data, encode),
               static_cast<size_t>(std::max(chunkBytes, 1)), mode == ReplyMode::kBadCrc);
  return out;
}

}  // namespace peers
