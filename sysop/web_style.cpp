// The site's built-in style sheet. A sysop who wants the board's own
// colours copies tradewyn.css out of a site, edits it and gives it back with
// `web --css FILE`; the variables at its top are the colours.
#include "sysop/web.h"

namespace sysop {

// Hands out the default style sheet as one string held for the life of the program. The sheet and
// the markup meet only in class names, so a name changed on one side must change on the other.
// LineGraph, for one, puts up, down or flat on its svg element; that class sets the text colour,
// and the line and its points take it through currentColor. Colours come from the variables in
// :root, so one edit there reaches the tables, panels and graphs alike. The wide layout comes
// first and the narrow one, at the end, overrides it.
const std::string& BuiltInStyle() {
  // The raw literal ends only at its closing delimiter with css in it, so quotes and brackets in
  // the sheet need no escapes, and its own comments and line breaks are part of the string. The
  // static is built on the first call. Order matters inside: the narrow block's .num and h1 rules
  // are no more specific than the earlier ones and win only by coming later. With a 16px default
  // font, 52rem is 832px and 44rem is 704px, so between these widths the panels of a pair are
  // stacked while tables keep their columns.
  static const std::string style = R"css(/* Tradewyn's market pages. Change the colours here; the pages use these
   names only. Give the edited file with: tradewyn-sysop web OUTDIR --css FILE */
:root {
  --back: #0c1220;
  --panel: #141d31;
  --rule: #27344f;
  --text: #dde3ee;
  --dim: #93a0b8;
  --brand: #f0c75e;
  --link: #6fd8e0;
  --up: #6ee07a;
  --down: #ff7a7a;
  --flat: #93a0b8;
}

* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0;
  background: var(--back);
  color: var(--text);
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Liberation Sans", sans-serif;
}
a { color: var(--link); }
.wrap { max-width: 76rem; margin: 0 auto; padding: 0 1rem; }

header.site { background: var(--panel); border-bottom: 2px solid var(--brand); }
header.site .wrap { display: flex; flex-wrap: wrap; align-items: baseline;
  justify-content: space-between; gap: 0 1.5rem; padding-top: .6rem; padding-bottom: .6rem; }
.brand { margin: 0; font-weight: 700; letter-spacing: .12em; text-transform: uppercase; }
.brand a { color: var(--brand); text-decoration: none; }
header.site nav a { margin-left: 1rem; }
header.site nav a:first-child { margin-left: 0; }

h1 { font-size: 1.7rem; line-height: 1.2; margin: 1.2rem 0 .2rem; }
h2 { font-size: 1.15rem; margin: 0 0 .6rem; color: var(--brand); }
.sub, .note, .dim, .empty { color: var(--dim); }
.sub { margin: 0 0 1rem; }
.note { font-size: .9rem; }
h1, .story, .name, .player, .board, .address, td, th { overflow-wrap: anywhere; }

section { margin: 1.2rem 0; }
.panel { background: var(--panel); border: 1px solid var(--rule); border-radius: .5rem;
  padding: .9rem 1rem; margin: 0; min-width: 0; }
.pair { display: grid; grid-template-columns: minmax(0, 1fr); gap: 1rem; margin: 1.2rem 0;
  align-items: start; }
@media (min-width: 52rem) {
  .pair { grid-template-columns: minmax(0, 1fr) minmax(0, 1fr); }
}

.story { font-size: 1.15rem; margin: 0 0 .8rem; }
.figure { margin: 0 0 .4rem; font-size: 1.1rem; }
.figure .num:first-child { font-size: 1.6rem; font-weight: 700; }

table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .4rem .5rem; border-bottom: 1px solid var(--rule);
  vertical-align: middle; }
thead th { color: var(--dim); font-weight: 600; font-size: .9rem; }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.code { color: var(--dim); font-size: .85em; letter-spacing: .05em; }
tbody th { font-weight: 600; }
.rank { width: 3rem; }
.up { color: var(--up); }
.down { color: var(--down); }
.flat { color: var(--flat); }
.arrow { font-size: .8em; }

svg.graph { display: block; overflow: visible; }
svg.large { width: 100%; height: auto; max-width: 30rem; }
svg.spark { width: 6.25rem; height: 1.875rem; }
svg .line { fill: none; stroke: currentColor; stroke-width: 2.5; stroke-linejoin: round;
  stroke-linecap: round; }
svg.spark .line { stroke-width: 2; }
svg .point { fill: currentColor; stroke: var(--panel); stroke-width: 1.5; }
svg .rule { stroke: var(--rule); stroke-width: 1; }
svg text { fill: var(--dim); font-size: 11px; font-family: inherit; }

.facts th { color: var(--dim); font-weight: 400; }
.history { margin-top: .8rem; max-width: 30rem; }
.history th { color: var(--dim); font-weight: 400; }

.archive { list-style: none; margin: 0; padding: 0; }
.archive li { padding: .5rem 0; border-bottom: 1px solid var(--rule); }
.archive .date { display: inline-block; min-width: 7.5rem; color: var(--brand);
  font-variant-numeric: tabular-nums; }

.pager { display: flex; flex-wrap: wrap; justify-content: space-between; gap: .5rem;
  margin: 1.5rem 0; }
footer { color: var(--dim); font-size: .85rem; border-top: 1px solid var(--rule);
  margin-top: 2rem; padding-top: .5rem; padding-bottom: 1.5rem; }

/* A narrow screen: each row of the stocks and the boards is a card, each
   value beside its column's name; a stock's card in two columns, its name
   and its graph on top. A ranking's row: the player (and board) beside the
   amount. A number breaks only where it could not fit a line at all. */
@media (max-width: 44rem) {
  h1 { font-size: 1.4rem; }
  table.cards thead { display: none; }
  table.cards tr { display: block; padding: .5rem 0; border-bottom: 1px solid var(--rule); }
  table.cards th, table.cards td { display: flex; flex-wrap: wrap; justify-content: flex-end;
    align-items: center; gap: 0 .75rem; border: 0; padding: .1rem 0; text-align: right; }
  table.cards th { text-align: left; justify-content: flex-start; gap: .5rem;
    font-size: 1.05rem; flex-wrap: wrap; }
  table.cards td::before { content: attr(data-label); color: var(--dim); text-align: left;
    font-size: .9rem; margin-right: auto; }
  .num { white-space: normal; }
  table.ranking thead { display: none; }
  table.ranking tr { display: grid; grid-template-columns: 1.75rem minmax(0, 1fr) auto;
    column-gap: .75rem; padding: .35rem 0; border-bottom: 1px solid var(--rule); }
  table.ranking td { border: 0; padding: 0; }
  table.ranking td.rank { grid-column: 1; grid-row: 1; width: auto; }
  table.ranking td.player { grid-column: 2; grid-row: 1; }
  table.ranking td.board { grid-column: 2; grid-row: 2; color: var(--dim); font-size: .9rem; }
  table.ranking td.worth, table.ranking td.shares { grid-column: 3; grid-row: 1; }
  table.stocks tr { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr);
    gap: .1rem 1.25rem; }
  table.stocks th.name { grid-column: 1; grid-row: 1; }
  table.stocks td.spark { grid-column: 2; grid-row: 1; justify-content: flex-end; }
  table.stocks td.spark::before { content: none; }
  svg.large text { font-size: 14px; }
}
)css";
  // Returns a reference, so no call copies the sheet. Some sizes in it are tied to the graph code:
  // a spark of 6.25rem by 1.875rem is 100 by 30 pixels at 16px, the same shape as the kSmall view
  // box. The 14px scale text of the narrow layout goes with kFontWidth, 8.4 or 0.6 of 14: Scale
  // reserves that much for each character left of the plot, so a larger font here needs a larger
  // kFontWidth, or long amounts may run past the graph's left edge.
  return style;
}

}  // namespace sysop
