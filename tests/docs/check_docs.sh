#!/usr/bin/env bash
# The README, HACKING.md, the sysop's guide (docs/guide/) and the manual
# pages say what the programs do:
#  - every message they quote in double quotes is in the programs' sources,
#    unless it is listed below as a name, something typed, or a board's own
#    words;
#  - every line of the manual pages, as rendered at 80 columns, fits there.
# Usage: check_docs.sh SOURCE_DIR BUILD_DIR (the build holds the configured
# manual pages, with this build's paths in them). Prints each problem and
# fails when there is one.
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
build=${2:-}

# Quoted in the docs but never printed by the programs: names and what is
# typed, and messages of the boards themselves. Exact text, one a line
# ("Bob Smith " ends with its blank).
not_ours=$(cat <<'LIST'
First Last
FIRST LAST
Jane Doe
Jane Jane
Bob Smith
Bob  Smith
Bob Smith 
Star*Lord
StarLord
Care to join in?
Chain ... is in use on instance 2. Try again later.
Sorry, DOS programs are not supported on this node.
LIST
)

bad=0
export NOT_OURS=$not_ours
perl -CSD -e '
use strict; use warnings;
my ($src, @docs) = @ARGV;
my %not_ours = map { $_ => 1 } split /\n/, $ENV{NOT_OURS};

# The string literals of the programs (tests left out), adjacent ones joined.
my @literals;
for my $dir (qw(data door flow game league market reports sysop trading)) {
  for my $file (glob "$src/$dir/*.cpp $src/$dir/*.h") {
    next if $file =~ /_test\.cpp$/;
    open my $in, "<", $file or die "$file: $!\n";
    local $/; my $code = <$in>;
    $code =~ s{("(?:[^"\\\n]|\\.)*"|\x27(?:[^\x27\\\n]|\\.)*\x27)|//[^\n]*|/\*.*?\*/}
              {defined $1 ? $1 : " "}gse;
    while ($code =~ /((?:"(?:[^"\\\n]|\\.)*"\s*)+)/g) {
      my $run = $1; my $text = "";
      $text .= $1 while $run =~ /"((?:[^"\\\n]|\\.)*)"/g;
      $text =~ s/\\(.)/$1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1/ge;
      push @literals, $text;
    }
  }
}
my $all = join "\x00", @literals;   # no quote holds a NUL
sub in_sources { index($all, $_[0]) >= 0 }

# What the programs fill into a message: numbers, file names, system errors.
my @errno_texts;
for my $n (1 .. 150) { local $! = $n; push @errno_texts, "$!"; }
my $errno_re = join "|", map { quotemeta } sort { length $b <=> length $a } @errno_texts;
my $value_re = qr/$errno_re|\b[\w.-]+\.(?:dat|lck|log|ini|commit|twy-new)\b|\d+/;

# A message is found whole, or as the pieces between the values filled in.
sub found {
  my ($quote) = @_;
  return 1 if in_sources($quote);
  my @pieces = grep { /[[:alpha:]]/ } map { s/^[\s:;,()]+|[\s:;,()]+$//gr } split $value_re, $quote;
  return 0 unless @pieces && $quote =~ $value_re;
  for (@pieces) { return 0 unless in_sources($_) }
  return 1;
}

# A manual page as plain text, enough to find its quotes: macro names and
# their argument quotes go, escapes become the characters they print, and
# examples (.nf to .fi) go, as what is typed.
my ($version) = do { local (@ARGV, $/) = "$src/CMakeLists.txt"; <> } =~ /project\(\w+\s+VERSION\s+([\d.]+)/;
sub man_text {
  my ($text) = @_;
  $text =~ s/^\.nf\n.*?^\.fi$//gms;
  $text =~ s/\@PROJECT_VERSION\@/$version/g;
  my @out;
  for my $line (split /\n/, $text) {
    next if $line =~ /^\.\\"/;
    if ($line =~ /^[.\x27]\s*(\S+)\s*(.*)$/) {
      my ($macro, $rest) = ($1, $2);
      my @args;
      push @args, defined $1 ? $1 =~ s/""/"/gr : $2 while $rest =~ /"((?:[^"]|"")*)"?|(\S+)/g;
      push @out, join($macro =~ /^(?:[BIR][BIR])$/ ? "" : " ", @args);
    } else {
      push @out, $line;
    }
  }
  my $t = join "\n", @out;
  $t =~ s/\\f(?:\[\w*\]|\(..|.)//g;
  my %esc = ("(dq" => "\"", "(aq" => "\x27", "(em" => "\x{2014}", "-" => "-", "e" => "\\",
             " " => " ", "&" => "", "%" => "");
  $t =~ s/\\(\(..|.)/exists $esc{$1} ? $esc{$1} : $1/ge;
  return $t;
}

# Markdown: code blocks and code spans hold what is typed, not what is shown.
sub markdown_text {
  my ($t) = @_;
  $t =~ s/^[ \t]*```.*?^[ \t]*```[^\n]*$//gms;
  $t =~ s/`[^`]*`/ /g;
  return $t;
}

my $bad = 0;
for my $doc (@docs) {
  open my $in, "<", $doc or die "$doc: $!\n";
  local $/; my $text = <$in>;
  $text = $doc =~ /\.md$/ ? markdown_text($text) : man_text($text);
  $text =~ s/[ \t]*\n[ \t]*/ /g;
  my $name = $doc =~ s{^\Q$src\E/}{}r;
  while ($text =~ /"([^"]*)"/g) {
    my $quote = $1;
    next if $not_ours{$quote} || found($quote);
    print "$name: quotes \"$quote\", which the programs never print\n";
    $bad = 1;
  }
}
exit $bad;
' "$src" "$src/README.md" "$src/HACKING.md" "$src"/docs/guide/*.md "$src"/packaging/man/*.in || bad=1

# The manual pages at 80 columns. With groff they are rendered as man(1)
# shows them with MANWIDTH=80; without it, each example line (between .nf
# and .fi, indented 14 columns under .RS) is measured in the source.
pages=()
[ -n "$build" ] && for page in "$build"/packaging/*.6; do [ -f "$page" ] && pages+=("$page"); done
if [ ${#pages[@]} -eq 0 ]; then
  # No build given: the sources with the paths of a default install.
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  for source in "$src"/packaging/man/*.6.in; do
    page=$tmp/$(basename "$source" .in)
    sed -e 's|@TRADEWYN_PROGRAM_PATH@|/usr/local/bin|g' \
        -e 's|@TRADEWYN_DATA_PATH@|/usr/local/share/tradewyn|g' \
        -e 's|@TRADEWYN_EXAMPLES_PATH@|/usr/local/share/doc/tradewyn/examples|g' \
        -e 's|@TRADEWYN_GUIDE_PATH@|/usr/local/share/doc/tradewyn/guide|g' \
        -e 's|@TRADEWYN_LOGROTATE_PATH@|/usr/local/share/tradewyn/logrotate|g' \
        -e 's|@PROJECT_VERSION@|0.0|g' "$source" >"$page"
    pages+=("$page")
  done
fi
for page in "${pages[@]}"; do
  if command -v groff >/dev/null; then
    groff -man -Tutf8 -rLL=80n -P-cbu "$page" 2>/dev/null
  else
    sed -n '/^\.nf/,/^\.fi/{/^\./!p}' "$page" |
      sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\f[BIRP]//g' \
          -e 's/^/              /'
  fi | perl -CSD -ne 'chomp; printf "%d columns: %s\n", length, $_ if length > 80' |
    sed "s|^|$(basename "$page"): a line of |" | grep . && bad=1
done
exit $bad
