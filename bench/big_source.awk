# A large assembler source (about `target` lines): code segments of procedures with loops,
# jumps, calls and stores, each with its data segment. awk -v target=37000 -f big_source.awk
BEGIN {
  lines = 0; seg = 0; n = 0
  while (lines < target) {
    printf "CODE%d SEGMENT PUBLIC 'CODE'\n", seg
    printf "        ASSUME CS:CODE%d,DS:DATA%d\n", seg, seg; lines += 2
    for (p = 0; p < 60 && lines < target; p++) {
      printf "P%d_%d   PROC NEAR\n", seg, p
      printf "        push bp\n        mov bp,sp\n        mov cx,%d\n", p + 3
      printf "L%d     LABEL NEAR\n", n
      for (i = 0; i < 80; i++) {
        k = (n * 7 + i) % 11
        if (k == 0) printf "        mov ax,WORD PTR [bp+%d]\n", (i % 8) * 2 + 4
        else if (k == 1) printf "        add ax,%d\n", i * 37 % 1000
        else if (k == 2) printf "        mov bx,OFFSET V%d_%d\n", seg, i % 40
        else if (k == 3) printf "        xor dx,WORD PTR [bx+si+%d]\n", i
        else if (k == 4) printf "        cmp ax,%d\n        jne M%d_%d\n        inc si\nM%d_%d:\n", i, n, i, n, i
        else if (k == 5) printf "        shl ax,1\n        rcl dx,1\n"
        else if (k == 6) printf "        mov WORD PTR V%d_%d,ax\n", seg, i % 40
        else if (k == 7) printf "        and ax,0%XH\n", (i * 13 + 1) % 4096
        else if (k == 8) printf "        lea di,[bx+di+%d]\n", i
        else if (k == 9) printf "        test al,%d\n        jz M%d_%d\n        dec di\nM%d_%d:\n", i % 128, n, i, n, i
        else printf "        sub dx,ax\n"
        lines += (k == 4 || k == 9) ? 4 : (k == 5 ? 2 : 1)
      }
      printf "        dec cx\n        jz Q%d\n        jmp L%d\nQ%d:\n", n, n, n
      if (p > 0) printf "        call P%d_%d\n", seg, p - 1
      printf "        pop bp\n        ret\nP%d_%d   ENDP\n", seg, p
      lines += 15; n++
    }
    printf "CODE%d ENDS\n", seg
    printf "DATA%d SEGMENT PUBLIC 'DATA'\n", seg
    for (v = 0; v < 40; v++) printf "V%d_%d   DW %d\n", seg, v, v * 3
    printf "        DB 'segment %d of the benchmark source',0\n", seg
    printf "DATA%d ENDS\n", seg
    lines += 44; seg++
  }
  print "        END"
}
