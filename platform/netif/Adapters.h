// The machine's network adapters with their hardware addresses. Adapters come
// from an enumerator that tests replace; the system one reads getifaddrs and
// sorts each adapter into a type from its flags and /sys/class/net.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Adapter types in the numbering the callers know (6 = Ethernet).
enum AdapterType : uint32_t {
  ADAPTER_TYPE_OTHER = 1,
  ADAPTER_TYPE_ETHERNET = 6,
  ADAPTER_TYPE_LOOPBACK = 24,
  ADAPTER_TYPE_WIRELESS = 71,
};

struct AdapterInfo {
  std::string name;
  uint32_t type = ADAPTER_TYPE_OTHER;
  std::vector<uint8_t> address;  // hardware address, 6 bytes for Ethernet
};

class AdapterEnumerator {
 public:
  virtual ~AdapterEnumerator() = default;
  // Fills `out` in the system's order; false when the system gave no list.
  virtual bool Enumerate(std::vector<AdapterInfo>& out) = 0;
};

// getifaddrs and the sysfs tree at `sysfsNetRoot` (the real one by default).
class SystemAdapterEnumerator final : public AdapterEnumerator {
 public:
  explicit SystemAdapterEnumerator(std::string sysfsNetRoot = "/sys/class/net");
  bool Enumerate(std::vector<AdapterInfo>& out) override;

 private:
  std::string sysfsNetRoot_;
};

// The type of one interface. Linux reports wireless interfaces with the
// Ethernet hardware type, so "wireless" in sysfs decides; only an interface
// whose sysfs "type" is 1 (ARPHRD_ETHER) counts as Ethernet.
uint32_t ClassifyAdapter(const std::string& sysfsNetRoot, const std::string& name, bool loopback);

// The installed enumerator (the system one unless a test installed another).
bool GetAdapters(std::vector<AdapterInfo>& out);
// Installs an enumerator; nullptr restores the system one.
void SetAdapterEnumerator(AdapterEnumerator* enumerator);

class ScopedAdapterEnumerator {
 public:
  explicit ScopedAdapterEnumerator(AdapterEnumerator* enumerator);
  ~ScopedAdapterEnumerator();
  ScopedAdapterEnumerator(const ScopedAdapterEnumerator&) = delete;
  ScopedAdapterEnumerator& operator=(const ScopedAdapterEnumerator&) = delete;

 private:
  AdapterEnumerator* previous_;
};

}  // namespace plat
