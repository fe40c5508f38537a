# Sourced by the scripts that play the same calls on two machines
# (cross_compare.sh, windows_compare.sh): the calls, as a local caller's keys.
# shellcheck shell=bash disable=SC2034  # the variable is for the scripts that source it

# A market day (the clock is past the world's date), a look at every
# report, a purchase, a sale, a failed purchase and the way out.
compare_calls=(
  $'\n\n\n\n\n9\n\n1\n2\n10\n\n2\n2\n4\n\n1\n4\n20000\n\n1\n15\n3000\n\n4\nx\n'
  $'\n\n\n\n\n1\n\n2\n3\n\n\n3\n\n4\n5\n\n6\n\n8\n\n\nN\n\nx\n'
)
