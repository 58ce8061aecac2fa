/*
 * Checks how Ethernet addresses are gathered from a list of network adapters, and how an adapter
 * gets its type. The first two tests install a fake enumerator for their scope and call
 * GetEthernetMacs, which must take its list from the fake. Classification is then run against a
 * temporary directory laid out like sysfs, so the result does not depend on the machine. The last
 * test reads the real adapters and needs an interface called "lo" to be present.
 */
#include "net/AdapterAddresses.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/netif/Adapters.h"

namespace {

class FakeAdapters : public plat::AdapterEnumerator {
 public:
  bool Enumerate(std::vector<plat::AdapterInfo>& out) override {
    out = adapters;
    return ok;
  }
  std::vector<plat::AdapterInfo> adapters;
  bool ok = true;
};

// The tag goes into both the name and the last address byte, so a copied address tells which
// adapter it came from.
plat::AdapterInfo Adapter(uint32_t type, uint8_t tag) {
  return {"if" + std::to_string(tag), type, {0x02, 0, 0, 0, 0, tag}};
}

TEST(AdapterAddressesTest, CopiesEthernetAddressesThatFit) {
  FakeAdapters fake;
  fake.adapters = {Adapter(plat::ADAPTER_TYPE_LOOPBACK, 1), Adapter(plat::ADAPTER_TYPE_ETHERNET, 2),
                   Adapter(plat::ADAPTER_TYPE_WIRELESS, 3), Adapter(plat::ADAPTER_TYPE_ETHERNET, 4),
                   Adapter(plat::ADAPTER_TYPE_OTHER, 5),    Adapter(plat::ADAPTER_TYPE_ETHERNET, 6)};
  // Declared after the fake, so it is destroyed first and its pointer never outlives the object it
  // names.
  plat::ScopedAdapterEnumerator scoped(&fake);
  struct Case {
    size_t size;
    int count;
    std::vector<uint8_t> tags;  // last byte of each copied address, in order
  } cases[] = {{128, 3, {2, 4, 6}}, {17, 2, {2, 4}}, {12, 2, {2, 4}}, {5, 0, {}}, {0, 0, {}}};
  for (const auto& c : cases) {
    // The real buffer is 128 bytes whatever size is passed, so writing past a smaller size lands
    // in memory the test owns and shows up as a changed 0xEE.
    std::vector<uint8_t> buffer(128, 0xEE);
    ASSERT_EQ(GetEthernetMacs(buffer.data(), c.size), c.count) << c.size;
    for (size_t i = 0; i < c.tags.size(); ++i) {
      std::vector<uint8_t> mac(buffer.begin() + i * 6, buffer.begin() + i * 6 + 6);
      EXPECT_EQ(mac, (std::vector<uint8_t>{0x02, 0, 0, 0, 0, c.tags[i]})) << c.size;
    }
    // With three addresses this looks at byte 18, the first one after them.
    EXPECT_EQ(buffer[c.tags.size() * 6], 0xEE) << "wrote past the copied addresses, size " << c.size;
  }
}

TEST(AdapterAddressesTest, NoEthernetGivesZeroAndFailureGivesMinusOne) {
  FakeAdapters fake;
  fake.adapters = {Adapter(plat::ADAPTER_TYPE_LOOPBACK, 1), Adapter(plat::ADAPTER_TYPE_WIRELESS, 2)};
  plat::ScopedAdapterEnumerator scoped(&fake);
  uint8_t buffer[128] = {};
  EXPECT_EQ(GetEthernetMacs(buffer, sizeof buffer), 0);
  // The installed enumerator is this same object, so the change takes effect on the next call; the
  // list is still filled, and only the false result leads to -1.
  fake.ok = false;
  EXPECT_EQ(GetEthernetMacs(buffer, sizeof buffer), -1);
}

TEST(AdapterAddressesTest, ClassifiesFromSysfs) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kvlm-netif-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the path may be taken from the string only
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path root = pattern;
  auto make = [&](const std::string& name, const char* type, bool wireless) {
    fs::create_directories(root / name);
    // A null type leaves the directory without a type file. The temporary stream closes at the end
    // of the statement, so the text is on disk before it is read.
    if (type) std::ofstream(root / name / "type") << type << "\n";
    if (wireless) fs::create_directories(root / name / "wireless");
  };
  make("eth0", "1", false);
  make("wlan0", "1", true);  // Linux reports Wi-Fi with the Ethernet type
  make("ppp0", "512", false);
  make("odd0", nullptr, false);
  struct Case {
    const char* name;
    bool loopback;
    uint32_t type;
  } cases[] = {{"eth0", false, plat::ADAPTER_TYPE_ETHERNET}, {"wlan0", false, plat::ADAPTER_TYPE_WIRELESS},
               {"ppp0", false, plat::ADAPTER_TYPE_OTHER},    {"odd0", false, plat::ADAPTER_TYPE_OTHER},
               {"gone0", false, plat::ADAPTER_TYPE_OTHER},   {"eth0", true, plat::ADAPTER_TYPE_LOOPBACK}};
  // "gone0" has no directory at all, and the second "eth0" shows that the loopback flag outweighs
  // a type file that says Ethernet.
  for (const auto& c : cases)
    EXPECT_EQ(plat::ClassifyAdapter(root.string(), c.name, c.loopback), c.type) << c.name;
  fs::remove_all(root);
}

TEST(AdapterAddressesTest, SystemListHasLoopbackButNeverCountsIt) {
  std::vector<plat::AdapterInfo> adapters;
  ASSERT_TRUE(plat::SystemAdapterEnumerator().Enumerate(adapters));
  bool sawLoopback = false;
  for (const auto& a : adapters) {
    if (a.name == "lo") {
      sawLoopback = true;
      EXPECT_EQ(a.type, plat::ADAPTER_TYPE_LOOPBACK);
    }
    if (a.type == plat::ADAPTER_TYPE_ETHERNET) {
      EXPECT_EQ(a.address.size(), 6u) << a.name;
    }
  }
  EXPECT_TRUE(sawLoopback);
}

}  // namespace
