# Sourced by the benchmark's scripts: how a column of numbers is shown.

# stats: median, minimum and maximum of the numbers on standard input.
stats() {
    sort -g | awk '{a[NR] = $1} END {
        if (NR == 0) { print "-"; exit }
        m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        print m, a[1], a[NR] }'
}
# cell DECIMALS: "median (min–max)", or one number when all three agree.
cell() {
    stats | awk -v d="$1" '$1 == "-" { print "-"; next } {
        f = "%." d "f"; m = sprintf(f, $1); lo = sprintf(f, $2); hi = sprintf(f, $3)
        print (lo == hi ? m : m " (" lo "–" hi ")") }'
}
