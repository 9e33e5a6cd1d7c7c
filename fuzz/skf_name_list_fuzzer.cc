// Name lists as a driver fills them, through the two-call protocol: the input plays the driver
// (its result codes, the sizes it reports before and after filling, and the bytes it writes into
// the buffer it was given). The names read are non-empty, without NUL, in the order and with the
// bytes the driver wrote, and never come from beyond the reported size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ukey/skf_provider.h"

using tarnivel::skf::ULONG;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A result code: mostly success, sometimes one of the driver's failures.
ULONG ResultCode(FuzzedDataProvider& input) {
  return input.ConsumeIntegralInRange<int>(0, 7) == 0 ? input.ConsumeIntegral<ULONG>()
                                                      : tarnivel::skf::SAR_OK;
}

// A size: mostly that of a real list, sometimes anything a faulty driver may claim.
ULONG ReportedSize(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<ULONG>(0, 4096)
                             : input.ConsumeIntegral<ULONG>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const ULONG size_result = ResultCode(input);
  const ULONG announced = ReportedSize(input);
  const ULONG fill_result = ResultCode(input);
  const ULONG claimed = ReportedSize(input);
  const std::string written = input.ConsumeRemainingBytesAsString();

  int calls = 0;
  ULONG buffer_size = 0;
  std::string filled;
  const tarnivel::SkfEnumerate driver = [&](char* names, ULONG* length) -> ULONG {
    ++calls;
    if (names == nullptr) {
      *length = announced;
      return size_result;
    }
    // A driver writes no more than the caller says its buffer holds.
    buffer_size = *length;
    filled = written.substr(0, std::min<std::size_t>(written.size(), buffer_size));
    std::memcpy(names, filled.data(), filled.size());
    *length = claimed;
    return fill_result;
  };

  std::vector<std::string> names{"kept"};
  const ULONG result = tarnivel::ReadSkfNameList(driver, names);
  Require(names.front() == "kept");
  names.erase(names.begin());

  if (size_result != tarnivel::skf::SAR_OK) {
    Require(result == size_result && calls == 1 && names.empty());
    return 0;
  }
  if (calls == 1) {  // the announced size was refused
    Require(names.empty() && result != tarnivel::skf::SAR_OK);
    return 0;
  }
  Require(result == fill_result && buffer_size == announced);
  if (fill_result != tarnivel::skf::SAR_OK) {
    Require(names.empty());
    return 0;
  }
  // The names are the NUL-separated runs at the start of what the driver wrote (the rest of the
  // buffer is zero), up to the first empty one.
  std::string expected_area(std::min<std::size_t>(claimed, announced), '\0');
  std::memcpy(expected_area.data(), filled.data(), std::min(filled.size(), expected_area.size()));
  std::vector<std::string> expected;
  std::size_t position = 0;
  while (position < expected_area.size()) {
    const std::size_t end = std::min(expected_area.find('\0', position), expected_area.size());
    if (end == position) break;
    expected.push_back(expected_area.substr(position, end - position));
    position = end + 1;
  }
  Require(names == expected);
  return 0;
}
