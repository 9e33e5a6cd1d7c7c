/*
 * Reads machine facts from the kernel and from small files: interface addresses through
 * getifaddrs, the DMI serial, the host names and the time. Missing or unreadable sources give
 * empty results rather than errors. EnvironmentFileValue parses KEY=VALUE files and undoes shell
 * quoting, and the host-name reader uses it for PRETTY_HOSTNAME.
 */
#include "platform/linux/machine_facts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

namespace tarnivel::platform {
namespace {

struct IfaddrsFree {
  // Lets the unique_ptr hand the list back to freeifaddrs on every return path.
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using IfaddrsList = std::unique_ptr<ifaddrs, IfaddrsFree>;

// Firmware and sysfs values are small; anything longer is not a serial number.
constexpr std::streamsize kMaxValueBytes = 4096;

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  // All-blank text gives an empty string; otherwise both ends are cut, so " ab \n" becomes "ab".
  return std::string(text.substr(first, last - first + 1));
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string contents(static_cast<size_t>(kMaxValueBytes), '\0');
  file.read(contents.data(), kMaxValueBytes);
  // gcount shrinks the string to the bytes that actually arrived, so a short file leaves no NUL
  // padding. Bytes past kMaxValueBytes are never read.
  contents.resize(static_cast<size_t>(file.gcount()));
  return contents;
}

InterfaceAddress FromEntry(const ifaddrs& entry) {
  InterfaceAddress address;
  address.name = entry.ifa_name != nullptr ? entry.ifa_name : "";
  address.up = (entry.ifa_flags & IFF_UP) != 0;
  address.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
  if (entry.ifa_addr == nullptr) return address;

  switch (entry.ifa_addr->sa_family) {
    case AF_INET: {
      const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr);
      std::array<char, INET_ADDRSTRLEN> text{};
      if (inet_ntop(AF_INET, &ipv4->sin_addr, text.data(), text.size()) != nullptr) {
        address.family = InterfaceAddress::Family::kIPv4;
        address.ipv4 = text.data();
      }
      break;
    }
    case AF_PACKET: {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
      // Clamped to the array's size so that a large sll_halen cannot read past sll_addr.
      const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
      address.family = InterfaceAddress::Family::kLink;
      address.link_address.assign(link->sll_addr, link->sll_addr + length);
      break;
    }
    default:
      // Any other family, such as IPv6, is reported only as kOther, without an address.
      address.family = InterfaceAddress::Family::kOther;
  }
  return address;
}

// Whether a backslash before `next` escapes it: never inside '...', before one of "\`$ inside
// "...", always outside quotes.
bool BackslashEscapes(char quote, char next) {
  if (quote == '\'') return false;
  if (quote == '"') return std::string_view("\"\\`$").find(next) != std::string_view::npos;
  return true;
}

// Undoes the shell-style quoting of an environment file's value.
std::string Unquoted(std::string_view raw) {
  std::string value;
  char quote = '\0';
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // A quote opens only outside quotes and closes only at its own kind, and quote characters are
    // dropped. So a'b c' gives "ab c", and an unclosed quote runs to the end.
    if (quote != '\0' ? c == quote : (c == '\'' || c == '"')) {
      quote = quote != '\0' ? '\0' : c;
    } else if (c == '\\' && i + 1 < raw.size() && BackslashEscapes(quote, raw[i + 1])) {
      value += raw[++i];
    } else {
      value += c;
    }
  }
  return value;
}

}  // namespace

std::vector<InterfaceAddress> GetifaddrsInterfaceList::Read() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return {};
  IfaddrsList list(raw);
  std::vector<InterfaceAddress> addresses;
  // One result per getifaddrs entry, so an interface with several addresses appears several times.
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    addresses.push_back(FromEntry(*entry));
  }
  return addresses;
}

std::string DmiMachineSerial::Read() {
  return Trimmed(ReadSmallFile(path_));
}

std::string MachineInfoHostNames::PrettyHostName() {
  return EnvironmentFileValue(machine_info_path_, "PRETTY_HOSTNAME");
}

std::string MachineInfoHostNames::HostName() {
  std::array<char, 256> name{};
  // Passing one byte less than the zeroed buffer keeps a terminating NUL even when the name is
  // truncated.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

std::string EnvironmentFileValue(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  std::string value;
  while (std::getline(file, line)) {
    const std::string text = Trimmed(line);
    // A missing file reads as no lines and gives an empty result.
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    const size_t equals = text.find('=');
    // Blanks around the key are ignored, so "PRETTY_HOSTNAME = 'Office PC'" matches and yields
    // Office PC.
    if (equals == std::string::npos || Trimmed(text.substr(0, equals)) != key) continue;
    // A later assignment of the same key wins, as when the file is sourced.
    value = Unquoted(Trimmed(text.substr(equals + 1)));
  }
  return value;
}

int64_t SystemClock::Now() {
  // Whole seconds since the Unix epoch, as time() gives them.
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace tarnivel::platform
