// news.dat (never written): any bytes are read or refused with one line, and
// a story read is a line the day file can store.
#include "data/data_files.h"
#include "data/number_text.h"
#include "tests/fuzz/data_files_fuzz.h"

namespace {
data::NewsTable Read(const std::string& path) { return data::ReadNewsFile(path); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  data::NewsTable news;
  if (!fuzz::ReadInput(fuzz::AsText(data, size), "news.dat", Read, news)) return 0;
  for (const data::NewsStory& story : news) {
    fuzz::Require(story.storyText.find_first_of(std::string("\r\n\x1a\0", 4)) == std::string::npos,
                  "a story holds a line end");
    (void)data::ValueOf(story.storyStock);
    (void)data::ValueOf(story.storyChange);
  }
  return 0;
}
