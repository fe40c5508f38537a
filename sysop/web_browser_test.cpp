// web in a real browser: headless Chromium lays the pages out at 360 and
// 1280 pixels wide, and a test-only page around them (the site itself has
// no script) measures that nothing reaches past the width and where each
// graph's points land on the screen; screenshots are taken at both widths.
// Headless Chromium lays a window out no narrower than 500 pixels, so each
// page is measured in a frame of the width it is checked at. Skipped, with
// one line, where Chromium is not installed or cannot run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "data/data_files.h"
#include "data/number_text.h"
#include "tests/support/sysop_folder.h"
#include "tests/support/web_pages.h"

// Builds a site from a game folder, has Chromium lay it out and compares where the graph points
// land with the histories read back from the data files. Three browser runs go side by side: one
// dumps the DOM of a measuring page whose script leaves its findings as text in pre elements, and
// two take screenshots. StartChromium only launches a run; Finish must be called once for it
// before its output files are read. Measured then picks one frame's lines out of the dumped DOM.
// The declaration of environ is needed to hand the test's own environment to the browser.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using sysop_testing::GameFolder;
using web_testing::ExpectPointsFollow;
using web_testing::FileText;
using web_testing::PointsOf;

// TRADEWYN_CHROMIUM, else chromium or chromium-browser on the PATH.
std::string FindChromium() {
  // The given path is not checked here: a wrong one shows up later as a failed run, which skips
  // the test. A variable set to an empty string returns an empty path, which skips it too.
  if (const char* given = std::getenv("TRADEWYN_CHROMIUM")) return given;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  // The order of the directories decides first; within one directory chromium goes before
  // chromium-browser. Empty PATH entries are passed over.
  for (std::string dir; std::getline(dirs, dir, ':');)
    for (const char* name : {"chromium", "chromium-browser"})
      if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0)
        return (fs::path(dir) / name).string();
  return {};
}

// A pid of -1 means the process never started, and Finish relies on that. The two paths receive
// standard output and standard error.
struct BrowserRun {
  pid_t pid = -1;
  fs::path out, err;
};

// Starts Chromium headless on `url` with `options`, its output into files;
// at most a minute.
BrowserRun StartChromium(const std::string& chromium, const fs::path& work, const std::string& name,
                  const std::vector<std::string>& options, const std::string& url) {
  // The run's name goes into its file names and its profile folder, so runs at the same time need
  // different names.
  BrowserRun run{-1, work / (name + ".out"), work / (name + ".err")};
  // timeout is the program started and Chromium its argument, so a hung browser is ended after 60
  // seconds and gives a non-zero status. Each run has its own profile because Chromium lets only
  // one instance use a profile at a time.
  std::vector<std::string> args = {"timeout", "60", chromium, "--headless", "--no-sandbox",
                                   "--disable-gpu", "--hide-scrollbars", "--no-first-run",
                                   "--mute-audio", "--user-data-dir=" + (work / (name + ".profile")).string()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(url);
  // The pointers lead into the strings of args, so args must not change from here until the spawn.
  // The list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // With --dump-dom this file receives the page's DOM, which the test reads after Finish.
  posix_spawn_file_actions_addopen(&actions, 1, run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed spawn may leave the pid unspecified, so it is set back to -1 and Finish will not wait
  // for some other process.
  if (posix_spawnp(&run.pid, "timeout", &actions, nullptr, argv.data(), environ) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// Waits for the run and reaps it. Returns its exit status, or -1 when it never started, could not
// be waited for or was ended by a signal. A second call for the same run would not find the child
// any more.
int Finish(const BrowserRun& run) {
  int status = 0;
  if (run.pid < 0 || ::waitpid(run.pid, &status, 0) != run.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last line that is not empty, used as the reason in skip and failure messages; empty when the
// file has none.
std::string LastLine(const fs::path& file) {
  std::istringstream in(FileText(file));
  std::string last;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) last = line;
  return last;
}

// A PNG's width and height, from its header.
std::pair<int, int> PngSize(const std::string& png) {
  // The width is at byte 16 and the height at byte 20, four bytes each, so 24 bytes are needed.
  // Anything shorter or without the PNG letters gives 0 by 0, which matches no expected size.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  // The numbers are stored high byte first: 00 00 05 00 is 5 * 256 = 1280. The casts keep bytes
  // above 127 from turning negative where char is signed.
  auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  return {static_cast<int>(word(16)), static_cast<int>(word(20))};
}

// One page to measure, named as in the site's folder, and the width in CSS pixels to lay it out
// at.
struct Frame {
  std::string page;
  int width;
};

// The test's own page: each site page in a frame of its width, measured
// once all have loaded. Needs --allow-file-access-from-files to look into
// the frames.
std::string MeasuringPage(const std::vector<Frame>& frames) {
  // No margin, no border and a tall fixed height, so each frame's inner width is exactly the width
  // asked for and no scroll bar takes a part of it.
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0}"
      "iframe{display:block;border:0;height:6000px}</style></head><body>\n";
  // Frame f0 reports into r0, f1 into r1 and so on; the script and Measured both find a result by
  // this number.
  for (std::size_t i = 0; i < frames.size(); ++i)
    html += "<iframe id=\"f" + std::to_string(i) + "\" scrolling=\"no\" style=\"width:" +
            std::to_string(frames[i].width) + "px\" src=\"site/" + frames[i].page +
            "\"></iframe><pre id=\"r" + std::to_string(i) + "\"></pre>\n";
  // For each frame the script writes "page INNER SCROLL", then an "over" line for an element
  // reaching more than half a pixel past a side, then "graph ID x,y x,y ..." for each polyline.
  // getScreenCTM turns SVG units into pixels of the frame, so the scaling of the graph is
  // included. The window's load event comes after the frames have loaded. A frame that cannot be
  // read gives an "error" line instead of stopping the others.
  html += R"(<script>
function measure(frame) {
  const w = frame.contentWindow, d = frame.contentDocument;
  const lines = ['page ' + w.innerWidth + ' ' + d.documentElement.scrollWidth];
  for (const el of d.querySelectorAll('body *')) {
    const r = el.getBoundingClientRect();
    if (r.width > 0 && (r.right > w.innerWidth + 0.5 || r.left < -0.5))
      lines.push('over ' + el.tagName + (el.id ? '#' + el.id : '') + ' ' + r.left.toFixed(1) +
                 ' ' + r.right.toFixed(1));
  }
  for (const line of d.querySelectorAll('svg polyline')) {
    const m = line.getScreenCTM(), points = [];
    for (const p of line.points)
      points.push((p.x * m.a + p.y * m.c + m.e).toFixed(2) + ',' + (p.x * m.b + p.y * m.d + m.f).toFixed(2));
    lines.push('graph ' + line.closest('svg').id + ' ' + points.join(' '));
  }
  return lines.join('\n');
}
window.addEventListener('load', () => {
  document.querySelectorAll('iframe').forEach((frame, i) => {
    let text;
    try { text = measure(frame); } catch (e) { text = 'error ' + e; }
    document.getElementById('r' + i).textContent = text;
  });
});
</script></body></html>
)";
  return html;
}

// What the measuring page wrote for frame `i`: its lines.
std::vector<std::string> Measured(const std::string& dom, std::size_t i) {
  const std::string open = "<pre id=\"r" + std::to_string(i) + "\">";
  const std::size_t start = dom.find(open);
  // No lines come back when the element is missing or still empty, as when the script never ran;
  // the caller stops the test on that.
  if (start == std::string::npos) return {};
  const std::size_t end = dom.find("</pre>", start);
  std::istringstream in(dom.substr(start + open.size(), end - start - open.size()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Oldest first, the order in which a graph draws its points from left to right.
std::vector<double> History(const data::Stock& stock) {
  return {data::ValueOf(stock.price4DaysAgo), data::ValueOf(stock.price3DaysAgo),
          data::ValueOf(stock.price2DaysAgo), data::ValueOf(stock.price1DayAgo),
          data::ValueOf(stock.price)};
}

TEST(WebBrowser, PagesFitAt360And1280AndTheirGraphsFollowTheHistory) {
  const std::string chromium = FindChromium();
  if (chromium.empty())
    GTEST_SKIP() << "chromium is not installed (apt-get install chromium); the browser test is "
                    "skipped";
  // The site is made only after the edits below, and the expected values are read back from the
  // same edited files.
  GameFolder folder;
  // Histories that rise and fall, and texts as long as the files let them be.
  for (const auto& [line, value] :
       {std::pair{3, " 41.55"}, {4, " 38.2"}, {5, " 44.1"}, {6, " 40"}, {7, " 42.7"}})
    folder.SetLine("dayfile.dat", line, value);
  folder.SetLine("stock.dat", 3,
                 "QuillonwickhamshireFotheringaySoftwareCo,QSWX,1.5E+07,60,20,10,-.45,-.1125,"
                 "1234567.5,17.25,12,16.8,11");
  // Another 40 characters without a blank. The third holding is 50, so this player is also a
  // holder of the stock with the long name.
  folder.SetLine("trduser.dat", 2,
                 "MaximilianBartholomewFeatherstonehaughXY,98765432.1,01-03-2027,100,0,50,0,0,0,"
                 "0,0,0,0,0,0,0,0,200");
  folder.SetLine("dayfile.dat", 2,
                 "QuillonwickhamshireFotheringaySoftwareCo announces a record quarter and "
                 "doubles its dividend while its rivals struggle with their own supply lines");
  ASSERT_EQ(folder.Run({"web", "site"}).status, 0);
  const data::StockTable stocks = data::ReadStockFile();
  const data::DayFile day = data::ReadDayFile();
  const std::vector<double> index = {
      data::ValueOf(day.index4DaysAgo), data::ValueOf(day.index3DaysAgo),
      data::ValueOf(day.index2DaysAgo), data::ValueOf(day.index1DayAgo),
      data::ValueOf(day.indexToday)};

  const fs::path work = folder.dir.path();
  // Each page is measured at both widths. The position in this list is the frame number passed to
  // Measured.
  const std::vector<Frame> frames = {{"index.html", 360},    {"index.html", 1280},
                                     {"news.html", 360},     {"news.html", 1280},
                                     {"stock-03.html", 360}, {"stock-03.html", 1280}};
  // Written beside the "site" folder, because the frames name their pages as "site/...".
  folder.dir.Write("measure.html", MeasuringPage(frames));
  folder.dir.Write("narrow.html",
                   "<!DOCTYPE html><html><head><style>body{margin:0}iframe{display:block;border:0;"
                   "width:360px;height:1600px}</style></head><body><iframe src=\"site/index.html\">"
                   "</iframe></body></html>\n");
  const std::string file = "file://" + work.string() + "/";
  // The three runs side by side: a second or two in all.
  const BrowserRun measure = StartChromium(chromium, work, "measure",
                                    {"--allow-file-access-from-files", "--window-size=1400,1000",
                                     "--dump-dom"},
                                    file + "measure.html");
  const BrowserRun wide = StartChromium(chromium, work, "wide",
                                 {"--window-size=1280,1600",
                                  "--screenshot=" + (work / "index-1280.png").string()},
                                 file + "site/index.html");
  // The page opened is narrow.html, whose frame holds the index at 360 pixels, because a window
  // this narrow would still be laid out at 500.
  const BrowserRun narrow = StartChromium(chromium, work, "narrow",
                                   {"--window-size=360,1600",
                                    "--screenshot=" + (work / "index-360.png").string()},
                                   file + "narrow.html");
  // All three runs are waited for before anything can skip the test, so no browser is left
  // running.
  const int measured = Finish(measure), wide_done = Finish(wide), narrow_done = Finish(narrow);
  const std::string dom = FileText(measure.out);
  // Only the measuring run decides whether Chromium works on this machine. If it fails or leaves
  // no DOM, the test is skipped rather than failed.
  if (measured != 0 || dom.find("<html") == std::string::npos)
    GTEST_SKIP() << chromium << " cannot run here (exit status " << measured
                 << (LastLine(measure.err).empty() ? "" : ": " + LastLine(measure.err))
                 << "); the browser test is skipped";

  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    SCOPED_TRACE(frame.page + " at " + std::to_string(frame.width) + " pixels");
    const std::vector<std::string> lines = Measured(dom, i);
    ASSERT_FALSE(lines.empty()) << dom;
    int inner = 0, scroll = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "page %d %d", &inner, &scroll), 2) << lines[0];
    // Confirms the frame really had the width asked for; otherwise the checks against that width
    // would prove nothing.
    EXPECT_EQ(inner, frame.width);
    // A page that fits reports a scroll width equal to the frame's, for example 360 at 360.
    EXPECT_LE(scroll, frame.width) << "the page is wider than the screen";
    std::map<std::string, std::vector<web_testing::Point>> graphs;
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.starts_with("over ") || line.starts_with("error ")) << line;
      if (!line.starts_with("graph ")) continue;
      // The id starts after the six characters of "graph ". In "graph graph-index 1.00,2.00" the
      // next blank is at 17, so the id is the 11 characters from 6.
      const std::size_t blank = line.find(' ', 6);
      graphs[line.substr(6, blank - 6)] = PointsOf(line.substr(blank + 1));
    }
    // Only the sides are checked here; the heights matter in the comparisons with the histories
    // below.
    for (const auto& [id, points] : graphs)
      for (const auto& [x, y] : points) {
        EXPECT_GE(x, 0) << id;
        EXPECT_LE(x, frame.width) << id;
      }
    if (frame.page == "stock-03.html") {
      ExpectPointsFollow(graphs["graph-stock"], History(stocks[2]), 0.1, "the stock's graph");
    } else {
      // This branch serves both index.html and news.html, which each show the index graph.
      ExpectPointsFollow(graphs["graph-index"], index, 0.1, "the index graph");
    }
    if (frame.page == "index.html") {
      // One index graph and a small one for each of the 15 stocks, 16 in all.
      EXPECT_EQ(graphs.size(), 1u + data::kStockCount);
      for (int s = 1; s <= data::kStockCount; ++s)
        ExpectPointsFollow(graphs["spark-stock-" + std::to_string(s)], History(stocks[s - 1]), 0.1,
                           "stock " + std::to_string(s) + "'s small graph");
    }
  }

  // The measuring run has shown that Chromium works here, so a failed screenshot run is a real
  // failure and not a reason to skip.
  EXPECT_EQ(wide_done, 0) << LastLine(wide.err);
  EXPECT_EQ(narrow_done, 0) << LastLine(narrow.err);
  for (const auto& [name, size] : {std::pair{"index-1280.png", std::pair{1280, 1600}},
                                   std::pair{"index-360.png", std::pair{360, 1600}}}) {
    // A missing screenshot becomes an empty string, so the checks below fail with the file's name.
    const std::string png = folder.dir.Exists(name) ? folder.dir.Read(name) : "";
    EXPECT_EQ(PngSize(png), size) << name;
    // An empty page compresses to very little, so a small file of the right size in pixels is
    // still suspect.
    EXPECT_GT(png.size(), 20000u) << name << " looks blank";
  }
}

}  // namespace
