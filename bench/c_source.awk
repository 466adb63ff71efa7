# A C source of a few hundred lines without headers: loops, arrays, structures.
# awk -v functions=24 -f c_source.awk
BEGIN {
  print "struct point { int x, y; long weight; };"
  print "static int table[64];"
  print "static struct point points[32];"
  for (f = 0; f < functions; f++) {
    printf "int work%d(int a, int b)\n{\n    int i, sum = %d;\n    long acc = 0;\n", f, f
    printf "    for (i = 0; i < a; i++) {\n        sum += table[(i + b) & 63] * %d;\n", f % 7 + 1
    printf "        if (sum > %d) sum -= b;\n        acc += (long)sum << %d;\n    }\n", 1000 + f * 13, f % 5
    printf "    points[%d].x = sum;\n    points[%d].weight = acc;\n", f % 32, f % 32
    printf "    while (b > 0) { b >>= 1; sum ^= b * %d; }\n", f + 3
    printf "    return sum + (int)(acc %% %d);\n}\n\n", f + 11
  }
  print "int main(void)\n{\n    int total = 0;"
  for (f = 0; f < functions; f++) printf "    total += work%d(%d, total & 255);\n", f, f % 17 + 1
  print "    return total & 127;\n}"
}
