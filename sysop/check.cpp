// check: the game's own readers decide whether a file loads; a scan with
// line numbers then says where each value that the game would misread is.
#include "sysop/check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <ostream>
#include <regex>

#include "data/data_files.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "flow/settings.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/file_scan.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

// In file order, so field f of a stock (counted from 1) is entry f - 1. The names go into messages
// alone, and a new field in the table needs its name at the same place here.
constexpr const char* kStockFieldNames[data::kStockFields] = {
    "companyName", "stockCode", "sharesIssued", "sharesHeld", "highPrice",
    "lowPrice", "dayChange", "trend", "price", "price1DayAgo",
    "price2DaysAgo", "price3DaysAgo", "price4DaysAgo"};
// The first nine lines of the day file, line n at entry n - 1. Later lines have no name here and
// are called news archive in messages.
constexpr const char* kDayLineNames[9] = {
    "lastMarketDate", "topStory", "indexToday", "index1DayAgo", "index2DaysAgo",
    "index3DaysAgo", "index4DaysAgo", "watchStock", "startingCash"};

// Collects problems in the order they are found. Settle relies on that order: it searches from an
// earlier size of the list to see what one file added.
class Report {
 public:
  // For what keeps the game from loading or running: one such entry makes Check return 1, while
  // entries from Note leave its status at 0.
  void Stop(const std::string& text) { problems.push_back({true, text}); }
  void Note(const std::string& file, int line, const std::string& text) {
    problems.push_back({false, file + " line " + std::to_string(line) + ": " + text});
  }
  std::vector<Problem> problems;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Written the way the game writes numbers: a sign, digits, a point, an
// exponent; blanks anywhere are ignored, as the game ignores them.
bool IsNumber(const std::string& text) {
  // Static, so the pattern is compiled once and not for each field. The whole text must match: "-
  // 4.5", "12." and "1.5D+3" pass once blanks are dropped, while an empty text, "." and "12x" do
  // not.
  static const std::regex number(R"([+-]?(\d+\.?\d*|\.\d+)([EeDd][+-]?\d+)?)");
  std::string bare;
  for (const char c : text)
    if (c != ' ' && c != '\t') bare += c;
  return std::regex_match(bare, number);
}

// Tests the value and not the spelling. IsNumber has to agree as well, so that whatever ValueOf
// makes of a text that is no number is not taken for a count.
bool IsWholeCount(const std::string& text) {
  const double value = data::ValueOf(text);
  return IsNumber(text) && value >= 0 && value == std::floor(value);
}

// Checks the shape and the ranges of month and day, not the length of the month. The pattern runs
// first, so std::stoi gets exactly two digits and cannot throw.
bool IsDateText(const std::string& text) {
  static const std::regex date(R"((\d\d)-(\d\d)-(\d{4}))");
  std::smatch m;
  if (!std::regex_match(text, m, date)) return false;
  const int month = std::stoi(m[1]);
  const int day = std::stoi(m[2]);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// What the game's reader made of a file: loaded, or refused. A refusal
// stops the game; one for a file that ends early waits for the scan to
// say where it ends (see Settle).
struct Loaded {
  bool ok = false;
  std::string ends_early;  // the reader's words, until the scan locates the end
};

// Runs one of the game's readers and turns a data::FileError into a result; any other exception
// passes through to the caller.
template <class Read>
Loaded Load(Report& report, Read read) {
  try {
    read();
    return {true, {}};
  } catch (const data::FileError& error) {
    // An early end is held back and not reported yet, because the scan can name the line and the
    // field. Reporting it here too would show the same fault twice.
    if (error.problem() != data::FileProblem::kEndsEarly) report.Stop(error.what());
    return {false, error.problem() == data::FileProblem::kEndsEarly ? error.what() : ""};
  }
}

// The reader's words stand when the scan found no end of its own.
void Settle(Report& report, const Loaded& loaded, std::size_t problems_before) {
  // Empty when the file loaded, and also when it was refused for another reason, which Load has
  // already reported.
  if (loaded.ends_early.empty()) return;
  // Starts at the size the list had before this file was loaded. If the unwritable folder is
  // problem 0, the search starts at 1 or later, so that error cannot hide the early end of this
  // file.
  for (std::size_t i = problems_before; i < report.problems.size(); ++i)
    if (report.problems[i].stops_game) return;
  report.Stop(loaded.ends_early);
}

// The scan of a file the reader refused as incomplete: where it ends, and
// what came next.
void ReportEnd(Report& report, const char* file, int line, int taken, int wanted,
               const std::string& unit, const std::string& missing) {
  // `taken` counts the units complete before the end and `missing` names the one after them, so
  // callers must work out both from the same position.
  report.Stop(std::string(file) + " line " + std::to_string(line) + ": the file ends after " +
              std::to_string(taken) + " of " + std::to_string(wanted) + " " + unit +
              "; expected " + missing + " next - restore the file from a backup");
}

// Picks the rule by field number: 1 and 2 are text and must not be empty, 3 and 4 are share
// counts, and the rest are plain numbers that may be negative or have a fraction. What it finds is
// noted as a warning, since the reader has accepted the file by then.
void CheckStockField(Report& report, int s, int f, const ScannedItem& item,
                     const std::string& company) {
  const std::string where = "stock " + std::to_string(s) + " (" + company + ") field " +
                            std::to_string(f) + " " + kStockFieldNames[f - 1] + " ";
  if (f <= 2) {
    if (item.text.empty()) report.Note(data::kStockFile, item.line, where + "is empty; expected a " +
                                                       (f == 1 ? "company name" : "stock code"));
    return;
  }
  if (f <= 4) {
    if (!IsWholeCount(item.text))
      report.Note(data::kStockFile, item.line,
                  where + "is " + Quoted(item.text) + "; expected a whole number of shares");
    return;
  }
  if (!IsNumber(item.text))
    report.Note(data::kStockFile, item.line,
                where + "is " + Quoted(item.text) + "; expected a number such as 12.5");
}

// Returns the line of each stock's sharesHeld, for the books.
std::array<int, data::kStockCount> CheckStocks(Report& report, const data::StockTable* stocks) {
  std::array<int, data::kStockCount> held_line{};
  // With nothing to scan, the outcome is left to what Load found and Settle reports.
  const auto content = ReadForScan(data::kStockFile);
  if (!content) return held_line;
  FileScan scan(*content);
  const int wanted = data::kStockCount * data::kStockFields;
  // Moves on with f in the inner loop, so it equals the fields read before the current one. An end
  // at stock 3 field 5, with 13 fields a stock, gives 2 * 13 + 4 = 30.
  int taken = 0;
  for (int s = 1; s <= data::kStockCount; ++s) {
    std::string company;
    for (int f = 1; f <= data::kStockFields; ++f, ++taken) {
      const auto item = scan.Field();
      if (!item) {
        ReportEnd(report, data::kStockFile, scan.line(), taken, wanted, "fields",
                  "stock " + std::to_string(s) + " field " + std::to_string(f) + " (" +
                      kStockFieldNames[f - 1] + ")");
        return held_line;
      }
      // Kept before the field is checked, because the messages for all fields of this stock show
      // the company.
      if (f == 1) company = item->text;
      if (f == 4) held_line[s - 1] = item->line;
      // Without a table the reader has refused the file, and the scan then looks only for where it
      // ends; notes on single values would distract from that.
      if (stocks) CheckStockField(report, s, f, *item, company);
    }
    if (stocks) {
      const data::Stock& stock = stocks->at(s - 1);
      if (data::ValueOf(stock.sharesHeld) > data::ValueOf(stock.sharesIssued))
        report.Note(data::kStockFile, held_line[s - 1],
                    "stock " + std::to_string(s) + " (" + company + ") has " +
                        Quoted(stock.sharesHeld) + " shares held of " +
                        Quoted(stock.sharesIssued) + " issued; expected no more than issued");
    }
  }
  if (scan.HasMore())
    report.Note(data::kStockFile, scan.line(),
                "text after the 15th stock, which the game never reads; expected the end of "
                "the file");
  return held_line;
}

// Needs a full row of fields, which CheckPlayers ensures by returning at the first missing one.
// Messages count fields from 1, while the vector counts from 0.
void CheckPlayerRow(Report& report, int r, const std::vector<ScannedItem>& fields) {
  const std::string who = "player " + std::to_string(r) + " (" + fields[0].text + ") ";
  if (fields[0].text.empty())
    report.Note(data::kPlayerFile, fields[0].line,
                "player " + std::to_string(r) + " field 1 playerName is empty; expected a name");
  if (!IsNumber(fields[1].text))
    report.Note(data::kPlayerFile, fields[1].line,
                who + "field 2 cash is " + Quoted(fields[1].text) +
                    "; expected an amount such as 2500.5");
  if (!IsDateText(fields[2].text))
    report.Note(data::kPlayerFile, fields[2].line,
                who + "field 3 lastCallDate is " + Quoted(fields[2].text) +
                    "; expected a date MM-DD-YYYY");
  for (int s = 1; s <= data::kStockCount; ++s) {
    // Name, cash and date come first, so the holding of stock 1 is entry 3, shown as field 4, and
    // that of stock 15 is entry 17, shown as field 18.
    const ScannedItem& holding = fields[2 + s];
    if (!IsWholeCount(holding.text))
      report.Note(data::kPlayerFile, holding.line,
                  who + "field " + std::to_string(3 + s) + " (holding of stock " +
                      std::to_string(s) + ") is " + Quoted(holding.text) +
                      "; expected a whole number of shares");
  }
}

void CheckPlayers(Report& report, const data::PlayerTable* players) {
  const auto content = ReadForScan(data::kPlayerFile);
  if (!content) return;
  FileScan scan(*content);
  auto count = scan.Field();
  // A file without even a count has no rows to scan; if the reader called it incomplete, its own
  // words are reported by Settle.
  if (!count) return;
  while (!count->text.empty() && count->text.back() == ' ') count->text.pop_back();
  const double claimed = data::ValueOf(count->text);
  // For a refused file the count is raw text, so it must be whole and within kMaxPlayers before it
  // is converted to int and drives the loop. Otherwise the scan gives up and the reader's error
  // stands.
  if (!players && !(IsWholeCount(count->text) && claimed <= data::kMaxPlayers)) return;
  const int rows = players ? players->playerCount : static_cast<int>(claimed);
  std::vector<std::string> names;
  for (int r = 1; r <= rows; ++r) {
    std::vector<ScannedItem> fields;
    for (int f = 1; f <= data::kPlayerFields; ++f) {
      auto item = scan.Field();
      if (!item) {
        // The leading 1 is the count itself. With 3 players of 18 fields, 55 are wanted; an end at
        // player 2 field 5 means 1 + 18 + 4 = 23 were taken.
        const int wanted = 1 + rows * data::kPlayerFields;
        const int taken = 1 + (r - 1) * data::kPlayerFields + f - 1;
        ReportEnd(report, data::kPlayerFile, scan.line(), taken, wanted, "fields",
                  "player " + std::to_string(r) + " field " + std::to_string(f));
        return;
      }
      fields.push_back(*item);
    }
    // Rows of a refused file are walked only to find the end, so neither their values nor their
    // names are compared.
    if (!players) continue;
    CheckPlayerRow(report, r, fields);
    // Names are compared exactly, and each earlier match gets its own note: a third row of the
    // same name is reported against both the first and the second.
    for (std::size_t other = 0; other < names.size(); ++other)
      if (names[other] == fields[0].text)
        report.Note(data::kPlayerFile, fields[0].line,
                    "player " + std::to_string(r) + " has the same name as player " +
                        std::to_string(other + 1) + " (" + fields[0].text +
                        "); the game plays only the later one - expected each name once");
    // Added after the comparison, or a row would match itself, and for every row, even one with an
    // empty name, so that entry i stays player i + 1.
    names.push_back(fields[0].text);
  }
  if (players && scan.HasMore())
    report.Note(data::kPlayerFile, scan.line(),
                "more players than the count " + Quoted(count->text) +
                    " on line 1; the game drops them when it next writes the file - expected "
                    "the count to match the rows");
}

// Every stock's sharesHeld must be the sum of the players' holdings of it.
void CheckBooks(Report& report, const data::StockTable& stocks, const data::PlayerTable& players,
                const std::array<int, data::kStockCount>& held_line) {
  for (int s = 1; s <= data::kStockCount; ++s) {
    // Whole share counts add up exactly in a double up to 2^53, so the sum can be compared with ==
    // below. Holdings of 100 and 50 against a sharesHeld of 200 give a note that the players hold
    // 150.
    double held = 0;
    for (const data::Player& player : players.rows) held += data::ValueOf(player.holdings[s - 1]);
    const data::Stock& stock = stocks[s - 1];
    if (held == data::ValueOf(stock.sharesHeld)) continue;
    report.Note(data::kStockFile, held_line[s - 1],
                "stock " + std::to_string(s) + " (" + stock.companyName + ") field 4 sharesHeld is " +
                    Quoted(stock.sharesHeld) + ", but the players hold " +
                    data::BareNumberText(held) + "; expected the sum of their holdings");
  }
}

void CheckDayFile(Report& report, const data::DayFile* day) {
  const auto content = ReadForScan(data::kDayFile);
  if (!content) return;
  FileScan scan(*content);
  // This file is read by whole lines and not by fields, so n is both the line number for messages
  // and the key to each line's rule.
  for (int n = 1; n <= data::kDayFileLines; ++n) {
    const auto line = scan.Line();
    if (!line) {
      ReportEnd(report, data::kDayFile, n, n - 1, data::kDayFileLines, "lines",
                "line " + std::to_string(n) +
                    (n <= 9 ? std::string(" (") + kDayLineNames[n - 1] + ")" : std::string(" (news archive)")));
      return;
    }
    if (!day) continue;
    const std::string is = std::string(n <= 9 ? kDayLineNames[n - 1] : "") + " is " + Quoted(line->text);
    if (n == 1 && !IsDateText(line->text))
      report.Note(data::kDayFile, n, is + "; expected a date MM-DD-YYYY (the next call runs a market day)");
    if (n >= 3 && n <= 7 && !IsNumber(line->text))
      report.Note(data::kDayFile, n, is + "; expected a number such as 41.5");
    // 0 is accepted as well as the stock numbers; IsWholeCount already refuses negative and
    // fractional values, which leaves only the upper bound to test.
    if (n == 8) {
      const double watch = data::ValueOf(line->text);
      if (!IsWholeCount(line->text) || watch > data::kStockCount)
        report.Note(data::kDayFile, n, is + "; expected a stock number from 0 to 15");
    }
    if (n == 9 && (!IsNumber(line->text) || data::ValueOf(line->text) <= 0))
      report.Note(data::kDayFile, n, is + "; expected an amount more than 0 such as 5000");
  }
  if (scan.HasMore())
    report.Note(data::kDayFile, scan.line(),
                "text after line 19, which the game never reads; expected the end of the file");
}

// A story is one whole line of text followed by two fields, its stock number and its change, so
// Line and Field calls must keep this order to stay in step with the file.
void CheckNews(Report& report, bool loaded) {
  const auto content = ReadForScan(data::kNewsFile);
  if (!content) return;
  FileScan scan(*content);
  const int wanted = data::kNewsStories * 3;
  for (int k = 1; k <= data::kNewsStories; ++k) {
    const auto text = scan.Line();
    // Each read depends on the one before, so nothing is read past a missing part, and an absent
    // change stands for a gap in any of the three.
    const auto stock = text ? scan.Field() : std::nullopt;
    const auto change = stock ? scan.Field() : std::nullopt;
    if (!change) {
      // Three parts for each finished story plus those of this one. If story 4 has its text but no
      // stock number, that is 3 * 3 + 1 = 10 taken.
      const int taken = (k - 1) * 3 + (text ? 1 : 0) + (stock ? 1 : 0);
      const char* part = !text ? "its text" : !stock ? "its stock number" : "its change";
      ReportEnd(report, data::kNewsFile, scan.line(), taken, wanted, "lines and fields",
                "story " + std::to_string(k) + " (" + part + ")");
      return;
    }
    if (!loaded) continue;
    if (!IsNumber(change->text))
      report.Note(data::kNewsFile, change->line,
                  "story " + std::to_string(k) + " change is " + Quoted(change->text) +
                      "; expected a number such as -4.5");
  }
  if (scan.HasMore())
    report.Note(data::kNewsFile, scan.line(),
                "text after story 90, which the game never reads; expected the end of the file");
}

// The settings themselves are dropped; only the events LoadSettings reports are kept, as warnings.
// They go in as they are, without the file and line that Note would put in front.
void CheckSettings(Report& report) {
  flow::LoadSettings(flow::kSettingsFile, [&report](const std::string& event) {
    report.problems.push_back({false, event});
  });
}

// Whether the folder's owner, the user the board runs doors as, may write
// it: asked of the system when the tool runs as the owner, else read from
// the owner's mode bits and the file system's flags.
bool OwnerCanWrite() {
  struct stat folder {};
  // A folder that cannot be looked at counts as not writable, so the check fails and does not pass
  // on a guess.
  if (::stat(".", &folder) != 0) return false;
  // The system's answer takes in more than mode bits, such as a read-only mount. Both permissions
  // are asked for, since creating a file in a folder needs search permission as well as write.
  if (folder.st_uid == ::geteuid()) return ::access(".", W_OK | X_OK) == 0;
  struct statvfs volume {};
  // access() would answer for the user running the tool and not for the owner, so the read-only
  // flag is looked up apart. If statvfs fails, the mode bits alone decide.
  if (::statvfs(".", &volume) == 0 && (volume.f_flag & ST_RDONLY)) return false;
  return (folder.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
}

void CheckFolderWritable(Report& report) {
  if (OwnerCanWrite()) return;
  report.Stop("the game folder cannot be written by its owner, the user the board runs doors "
              "as; the game ends every call as it logs on (\"twy.lck: cannot open the lock "
              "file\") - make that user the owner of the folder and its files, with write "
              "permission");
}

}  // namespace

// Each data file goes through the same steps: note the size of the list, let the game's reader
// load the file, scan it for places, then settle an early end the scan did not locate. A problem
// in one file does not keep the others from being checked.
std::vector<Problem> CheckFolder() {
  Report report;
  CheckFolderWritable(report);
  data::StockTable stocks;
  data::PlayerTable players;
  data::DayFile day;
  // Must be taken before Load, so that Settle sees what both the reader and the scan added for
  // this file.
  std::size_t before = report.problems.size();
  const Loaded stock_file = Load(report, [&] { stocks = data::ReadStockFile(); });
  // A null table tells the scan that the reader refused the file, which limits it to finding the
  // end.
  const auto held_line = CheckStocks(report, stock_file.ok ? &stocks : nullptr);
  Settle(report, stock_file, before);

  before = report.problems.size();
  const Loaded day_file = Load(report, [&] { day = data::ReadDayFile(); });
  CheckDayFile(report, day_file.ok ? &day : nullptr);
  Settle(report, day_file, before);

  before = report.problems.size();
  const Loaded player_file = Load(report, [&] { players = data::ReadPlayerFile(); });
  CheckPlayers(report, player_file.ok ? &players : nullptr);
  Settle(report, player_file, before);
  // The books compare two files, so both must have loaded; a table left empty by a refused file
  // would give false differences.
  if (stock_file.ok && player_file.ok) CheckBooks(report, stocks, players, held_line);

  before = report.problems.size();
  const Loaded news_file = Load(report, [] { data::ReadNewsFile(); });
  CheckNews(report, news_file.ok);
  Settle(report, news_file, before);

  CheckSettings(report);
  return report.problems;
}

int Check(const Args& args, Context& context) {
  if (!args.empty()) throw UsageError("check takes no arguments");
  std::vector<Problem> problems;
  {
    // Held while the files are read, so that they belong to one state of the game, and released at
    // the end of the block, before anything is printed.
    FolderLock lock(LockUse::kRead);
    // Comes before CheckFolder because it may carry out the waiting change and so alter the files.
    // False means the tool may not do that as this user; the check then goes on with the files as
    // they stand and warns.
    if (!lock.FinishPendingChange())
      problems.push_back({false, "twy.commit: a change a call left unfinished is waiting; the "
                                 "next call finishes it - run check as the folder's owner to "
                                 "check the files as they will be"});
    const std::vector<Problem> found = CheckFolder();
    problems.insert(problems.end(), found.begin(), found.end());
  }
  int stopping = 0;
  for (const Problem& problem : problems) {
    // The text can quote names and values straight from the data files, so it goes through Echoed
    // before it is written.
    context.out << (problem.stops_game ? "error: " : "warning: ") << Echoed(problem.text) << "\n";
    stopping += problem.stops_game ? 1 : 0;
  }
  const int notes = static_cast<int>(problems.size()) - stopping;
  if (stopping > 0) {
    context.out << "check: the game would not load this folder (" << stopping << " error"
                << (stopping == 1 ? "" : "s") << ", " << notes << " warning"
                << (notes == 1 ? "" : "s") << ")\n";
    // Only errors give status 1. A folder with warnings alone falls through to 0, so a script can
    // tell whether the game would load it.
    return 1;
  }
  context.out << "check: the game would load this folder";
  if (notes > 0) context.out << " (" << notes << " warning" << (notes == 1 ? "" : "s") << ")";
  context.out << "\n";
  return 0;
}

}  // namespace sysop
