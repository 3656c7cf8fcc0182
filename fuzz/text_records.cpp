// Comma-separated text records and sequential items read from junk.
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/text_records.h"

// Runs two independent readers over the same bytes, one by whole records and one by single items.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  mdv::base::TextRecordReader records(bytes);
  while (!records.AtEnd()) records.ReadRecord();
  mdv::base::TextRecordReader items(bytes);
  try {
    // Items alternate text (i = 0, 2) and number (i = 1, 3); only a thrown error ends this loop.
    for (std::size_t i = 0;; ++i) {
      if (i % 2 == 0) {
        items.ReadText();
      } else {
        items.ReadNumber();
      }
    }
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
