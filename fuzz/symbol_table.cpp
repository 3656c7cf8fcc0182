// The symbol table (data/symbols/2dsymbols.bin and tables of the same layout): a table
// that reads writes bytes that read back to the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "symbols/symbol_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mdv::symbols::SymbolTable table;
  try {
    table = mdv::symbols::ReadSymbolTable(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const mdv::base::Error&) {
    return 0;
  }
  const std::string once = mdv::symbols::WriteSymbolTable(table);
  if (mdv::symbols::WriteSymbolTable(mdv::symbols::ReadSymbolTable(once)) != once) __builtin_trap();
  return 0;
}
