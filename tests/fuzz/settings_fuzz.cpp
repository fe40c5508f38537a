// twy.ini: any bytes give credits that fit the title panel and show no
// control byte, and one-line log events.
#include "flow/settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchPath("twy.ini");
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  const flow::Settings settings = flow::LoadSettings(path, [](const std::string& event) {
    fuzz::Require(event.find('\n') == std::string::npos, "log event of more than one line");
  });
  for (const std::string& credit : settings.credits) {
    fuzz::Require(credit.size() <= flow::kCreditWidth, "credit wider than the panel: " + credit);
    fuzz::Require(!fuzz::HoldsControlByte(credit), "credit shows a control byte");
  }
  return 0;
}
