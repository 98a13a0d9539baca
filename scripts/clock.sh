# Sourced by scripts/test and scripts/bench-build: wall and CPU clocks for the build budget.
# now: wall seconds. cpu: user + system seconds of every child this shell has waited for (read
# with the shell's own `times`, so it must run in that shell, not in a $(...) subshell: use
# `cpu_into VAR`). span A B: the difference as "XmYYs".
now() { date +%s.%N; }
cpu_into() {
  local t
  t="$(mktemp)"
  times >"$t"
  printf -v "$1" '%s' "$(awk 'NR == 2 {
      n = split($0, f, " ")
      s = 0
      for (i = 1; i <= n; i++) { split(f[i], p, "m"); s += p[1] * 60 + p[2] }
      print s
    }' "$t")"
  rm -f "$t"
}
span() { awk -v a="$1" -v b="$2" 'BEGIN { s = b - a; printf "%dm%02ds", s / 60, s % 60 }'; }
