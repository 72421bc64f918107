// Any QMN.CFG content and size: the loader must not crash, and must take the
// file exactly when it is a whole record with signature and trailer in place.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "ui/console/scripted_console.h"

namespace {

const KeyAssignments factory_keys = {
    0x1E41, 0x2E43, 0x2F56, 0x2044, 0x2247, 0x264C, 0x324D, 0x1352, 0x1655,
    0x3042, 0x1245, 0x2146, 0x184F, 0x1950, 0x1F53, 0x1454, 0x1157, 0x2D58,
    0x5200, 0x3920, 0x1C0D, 0x1C0A, 0x0D2B, 0x0C2D, 0x7300, 0x7700,
};

const std::string& scratch_directory() {
  static const std::string path = [] {
    std::string pattern = "/tmp/qmn-config-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    return pattern;
  }();
  static const bool cleaned_at_exit = [] {
    return std::atexit([] {
             ::unlink((path + "/QMN.CFG").c_str());
             ::rmdir(path.c_str());
           }) == 0;
  }();
  (void)cleaned_at_exit;
  return path;
}

ConfigBytes load_from(const std::string& dir, ScriptedConsole& pc) {
  set_console(pc);
  ConfigRecord record{};
  char keyboard_type = 0;
  KeyAssignments keys{};
  load_config(record, (dir + "/qmnkeys").c_str(), &keyboard_type, keys, factory_keys);
  const ConfigBytes bytes = encode_config(record);
  if (keyboard_type != static_cast<char>(bytes[31]) || keys[0] != (bytes[77] | bytes[78] << 8)) {
    std::abort();
  }
  return bytes;
}

// What a load makes of an empty directory: the factory settings over zeros.
const ConfigBytes& factory_record() {
  static const ConfigBytes bytes = [] {
    std::string pattern = "/tmp/qmn-config-fuzz-empty-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    ScriptedConsole pc;
    const ConfigBytes loaded = load_from(pattern, pc);
    ::rmdir(pattern.c_str());
    return loaded;
  }();
  return bytes;
}

bool factory_offset(std::size_t offset) {
  return (offset >= 25 && offset <= 36) || (offset >= 47 && offset <= 134);
}

}  // namespace

// The first input byte steers the rest towards the interesting files: bit 0
// puts the signature in place, bit 1 the trailer (where the file reaches it);
// the remaining bytes are the file. A bare mutator rarely finds both.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t input_size) {
  static const char signature[25] = "Quillmarten Config File ";
  static const std::uint8_t trailer[4] = {0xB0, 0xB0, 0xB0, 0x00};
  if (input_size == 0) {
    return 0;
  }
  std::vector<std::uint8_t> file(input + 1, input + input_size);
  if ((input[0] & 1) != 0 && !file.empty()) {
    std::memcpy(file.data(), signature, std::min(file.size(), sizeof signature));
  }
  if ((input[0] & 2) != 0 && file.size() > 135) {
    std::memcpy(file.data() + 135, trailer, std::min<std::size_t>(file.size() - 135, 4));
  }
  const std::uint8_t* data = file.data();
  const std::size_t size = file.size();

  const ConfigBytes& factory = factory_record();
  const std::string& dir = scratch_directory();
  {
    std::ofstream out(dir + "/QMN.CFG", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ScriptedConsole pc;
  pc.press(PcKey::enter);  // for the warning's key wait
  const ConfigBytes got = load_from(dir, pc);

  const bool whole = size >= config_record_size;
  const bool recognised =
      whole && std::memcmp(data, signature, 25) == 0 && std::memcmp(data + 135, trailer, 4) == 0;
  // Taken: the record is the file's first 140 bytes. Otherwise: the file's
  // bytes (zeros past its end) under the factory settings.
  for (std::size_t offset = 0; offset < config_record_size; ++offset) {
    const std::uint8_t from_file = offset < size ? data[offset] : 0;
    const std::uint8_t expected =
        !recognised && factory_offset(offset) ? factory[offset] : from_file;
    if (got[offset] != expected) {
      std::abort();
    }
  }
  // Only a whole record that is not recognised warns and waits for a key.
  if ((pc.steps_left() == 0) != (whole && !recognised)) {
    std::abort();
  }
  return 0;
}
