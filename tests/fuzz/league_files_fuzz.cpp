// The league's own files and the mailer's flow files: any bytes give a
// value whose text reads back to the same text, or one line saying what is
// wrong (data::FileError, PacketError for a key), and a flow file's pending
// paths are whole lines. The first byte picks the reader.
#include <functional>
#include <string>

#include "data/file_error.h"
#include "league/bso.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/member.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Text -> value -> text, and again: one text for what was read.
template <class Value>
void ReadsBack(const std::string& text, Value (*read)(const std::string&, const std::string&),
               std::string (*write)(const Value&), const char* what) {
  std::string once;
  try {
    once = write(read(text, what));
  } catch (const data::FileError& error) {
    fuzz::RequireOneLine(error.what());
    return;
  }
  fuzz::Require(write(read(once, what)) == once, std::string(what) + ": read back otherwise");
}

// league.dat is read from a file.
std::string LeagueStateBack(const std::string& text) {
  const std::string path = fuzz::ScratchPath(league::kLeagueFile);
  fuzz::WriteFile(path, text);
  return league::LeagueStateText(league::ReadLeagueState(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(fuzz::AsText(data + 1, size - 1));
  switch (data[0] % 8) {
    case 0:
      for (const std::string& path : league::PendingFlowPaths(text))
        fuzz::Require(!path.empty() && path.find('\n') == std::string::npos,
                      "a pending path that is no whole line");
      break;
    case 1:
      try {
        const league::PublicKey key = league::PublicKeyFromText(text);
        fuzz::Require(league::PublicKeyFromText(league::PublicKeyText(key)) == key,
                      "a public key read back otherwise");
      } catch (const league::PacketError& error) {
        fuzz::RequireOneLine(error.what());
      }
      break;
    case 2: ReadsBack(text, league::HostStateFromText, league::HostStateText, "host.dat"); break;
    case 3: ReadsBack(text, league::MembersFromText, league::MembersText, "members.dat"); break;
    case 4: ReadsBack(text, league::BooksFromText, league::BooksText, "allotments.dat"); break;
    case 5: ReadsBack(text, league::EventsFromText, league::EventsText, "events.dat"); break;
    case 6: ReadsBack(text, league::TakenFromText, league::TakenText, "taken.dat"); break;
    default: {
      std::string once;
      try {
        once = LeagueStateBack(text);
      } catch (const data::FileError& error) {
        fuzz::RequireOneLine(error.what());
        break;
      }
      fuzz::Require(LeagueStateBack(once) == once, "league.dat: read back otherwise");
    }
  }
  return 0;
}
