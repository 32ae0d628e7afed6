// An INI document as the desktop programs or an office may leave it
// (conf.ini and the programs' own profiles): read, every value looked up,
// a value written and the bytes written back read again.
#include <cstdlib>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/ini/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto ini = plat::IniFile::fromBytes(vorn_fuzz::asText(data, size));
    for (const auto& section : ini.readSections()) {
      for (const auto& [key, value] : ini.readSectionValues(section)) {
        (void)ini.readString(section, key, "");
        (void)ini.readInteger(section, key, 0);
        (void)ini.readBool(section, key, false);
        (void)ini.valueExists(section, key);
      }
    }
    (void)ini.readString("VORN", "Unidades", "");
    (void)ini.readInteger("POSTGRES", "Port", 5433);
    ini.writeString("VORN", "EnderecoEscuta", "127.0.0.1");
    ini.writeInteger("POSTGRES", "Port", 5433);
    const auto bytes = ini.toBytes();
    auto again = plat::IniFile::fromBytes(bytes);
    if (again.readString("VORN", "EnderecoEscuta", "") != "127.0.0.1") std::abort();
    if (again.readInteger("POSTGRES", "Port", 0) != 5433) std::abort();
    ini.deleteKey("VORN", "EnderecoEscuta");
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
