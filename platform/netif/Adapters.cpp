/*
 * Lists the interfaces that have a link-layer entry and sorts each into a type from its loopback
 * flag and sysfs files. GetAdapters goes through one process-wide atomic pointer, where null
 * stands for the system enumerator. The pointer is borrowed, so an installed enumerator must
 * outlive its use. The scoped class puts back what it replaced, so nested scopes must end in
 * reverse order.
 */
#include "platform/netif/Adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

namespace plat {

namespace {

constexpr int kArphrdEther = 1;

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int ReadSysfsInt(const std::string& path, int fallback) {
  std::ifstream in(path);
  int value = fallback;
  if (!(in >> value)) return fallback;
  return value;
}

SystemAdapterEnumerator& SystemEnumerator() {
  static SystemAdapterEnumerator system;
  return system;
}

std::atomic<AdapterEnumerator*> g_enumerator{nullptr};

}  // namespace

uint32_t ClassifyAdapter(const std::string& sysfsNetRoot, const std::string& name, bool loopback) {
  if (loopback) return ADAPTER_TYPE_LOOPBACK;
  std::string dir = sysfsNetRoot + "/" + name;
  if (PathExists(dir + "/wireless") || PathExists(dir + "/phy80211")) return ADAPTER_TYPE_WIRELESS;
  // A missing or unreadable type file reads as -1, so the interface ends as ADAPTER_TYPE_OTHER.
  if (ReadSysfsInt(dir + "/type", -1) == kArphrdEther) return ADAPTER_TYPE_ETHERNET;
  return ADAPTER_TYPE_OTHER;
}

SystemAdapterEnumerator::SystemAdapterEnumerator(std::string sysfsNetRoot)
    : sysfsNetRoot_(std::move(sysfsNetRoot)) {}

bool SystemAdapterEnumerator::Enumerate(std::vector<AdapterInfo>& out) {
  out.clear();
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  // Each interface appears once with its link-layer (AF_PACKET) entry.
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // ifa_addr may be null for an interface without an address, so it is tested before its family
    // is read.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_name) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    AdapterInfo info;
    info.name = it->ifa_name;
    info.type = ClassifyAdapter(sysfsNetRoot_, info.name, (it->ifa_flags & IFF_LOOPBACK) != 0);
    // sll_addr has room for 8 bytes while sll_halen can name more (an InfiniBand address has 20),
    // so the copy is clamped to the array.
    size_t len = link->sll_halen <= sizeof(link->sll_addr) ? link->sll_halen : sizeof(link->sll_addr);
    info.address.assign(link->sll_addr, link->sll_addr + len);
    out.push_back(std::move(info));
  }
  ::freeifaddrs(list);
  return true;
}

bool GetAdapters(std::vector<AdapterInfo>& out) {
  AdapterEnumerator* e = g_enumerator.load();
  // The pointer is loaded once, so the null test and the call see the same enumerator even if
  // another thread swaps it.
  return (e ? *e : static_cast<AdapterEnumerator&>(SystemEnumerator())).Enumerate(out);
}

void SetAdapterEnumerator(AdapterEnumerator* enumerator) {
  g_enumerator.store(enumerator);
}

ScopedAdapterEnumerator::ScopedAdapterEnumerator(AdapterEnumerator* enumerator)
    : previous_(g_enumerator.exchange(enumerator)) {}

ScopedAdapterEnumerator::~ScopedAdapterEnumerator() {
  g_enumerator.store(previous_);
}

}  // namespace plat
