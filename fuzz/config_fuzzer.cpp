// Any QMN.CFG content and size, in memory: the load's decision must take the
// file exactly when it is a whole record with signature and trailer in place,
// and otherwise keep the file's bytes only where the factory settings do not
// reach.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "config/config.h"

namespace {

const KeyAssignments factory_keys = {
    0x1E41, 0x2E43, 0x2F56, 0x2044, 0x2247, 0x264C, 0x324D, 0x1352, 0x1655,
    0x3042, 0x1245, 0x2146, 0x184F, 0x1950, 0x1F53, 0x1454, 0x1157, 0x2D58,
    0x5200, 0x3920, 0x1C0D, 0x1C0A, 0x0D2B, 0x0C2D, 0x7300, 0x7700,
};

// The record before the load: no zeros, so that bytes past a short file can be
// told from bytes the decision made up.
const ConfigBytes earlier = [] {
  ConfigBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(0x80 | i);
  }
  return bytes;
}();
const ConfigRecord earlier_record = decode_config(earlier);

// What the decision makes of no file in each video mode, worked out once.
const ConfigBytes& factory_record(std::uint8_t video_mode) {
  static std::array<std::optional<ConfigBytes>, 256> records;
  std::optional<ConfigBytes>& record = records[video_mode];
  if (!record) {
    record = encode_config(decide_config({}, earlier_record, factory_keys, video_mode).record);
  }
  return *record;
}

// The bytes the factory settings give: 25-36 and 47-134.
constexpr struct { std::size_t from, to; } factory_ranges[] = {{25, 37}, {47, 135}};

}  // namespace

// The first input byte steers the rest towards the interesting files: bit 0
// puts the signature in place, bit 1 the trailer (where the file reaches it),
// the other bits are the video mode; the remaining bytes are the file. A bare
// mutator rarely finds both.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t input_size) {
  static const char signature[25] = "Quillmarten Config File ";
  static const std::uint8_t trailer[4] = {0xB0, 0xB0, 0xB0, 0x00};
  static std::vector<std::uint8_t> file;  // kept: its storage serves every input
  if (input_size == 0) {
    return 0;
  }
  file.assign(input + 1, input + input_size);
  std::uint8_t* const data = file.data();
  const std::size_t size = file.size();
  if ((input[0] & 1) != 0 && size > 0) {
    std::memcpy(data, signature, std::min(size, sizeof signature));
  }
  if ((input[0] & 2) != 0 && size > 135) {
    std::memcpy(data + 135, trailer, std::min<std::size_t>(size - 135, 4));
  }
  const auto video_mode = static_cast<std::uint8_t>(input[0] >> 2);

  const ConfigDecision decision =
      decide_config({data, size}, earlier_record, factory_keys, video_mode);

  const bool whole = size >= config_record_size;
  const bool recognised =
      whole && std::memcmp(data, signature, 25) == 0 && std::memcmp(data + 135, trailer, 4) == 0;
  const ConfigVerdict verdict = recognised ? ConfigVerdict::taken
                                : whole    ? ConfigVerdict::not_recognised
                                           : ConfigVerdict::short_or_none;
  if (decision.verdict != verdict) {
    std::abort();
  }
  // Taken: the record is the file's first 140 bytes. Otherwise: the file's
  // bytes (the old record's past its end) under the factory settings.
  ConfigBytes expected = earlier;
  std::copy_n(data, std::min(size, expected.size()), expected.begin());
  if (!recognised) {
    const ConfigBytes& factory = factory_record(video_mode);
    for (const auto& range : factory_ranges) {
      std::copy(factory.begin() + range.from, factory.begin() + range.to,
                expected.begin() + range.from);
    }
  }
  if (encode_config(decision.record) != expected) {
    std::abort();
  }
  return 0;
}
