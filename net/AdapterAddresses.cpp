/*
 * Packs the Ethernet addresses back to back, without separators; one that does not fit is skipped
 * whole.
 */
#include "net/AdapterAddresses.h"

#include <cstring>
#include <vector>

#include "platform/netif/Adapters.h"

int GetEthernetMacs(uint8_t* buffer, size_t size) {
  std::vector<plat::AdapterInfo> adapters;
  if (!plat::GetAdapters(adapters)) return -1;
  int count = 0;
  size_t used = 0;
  for (const auto& a : adapters) {
    if (a.type != plat::ADAPTER_TYPE_ETHERNET) continue;
    // used stays at or below size, so the subtraction cannot wrap.
    if (a.address.size() > size - used) continue;
    std::memcpy(buffer + used, a.address.data(), a.address.size());
    used += a.address.size();
    ++count;
  }
  return count;
}
