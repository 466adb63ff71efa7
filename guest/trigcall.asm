; TRIGCALL.COM: a test fixture for trigger conditions. After every key (read through the BIOS,
; so DOS is idle while it waits) it makes one DOS call with fixed registers that DOS refuses:
;
;     INT 21h  AX=3D02h (open for reading and writing)  DX -> "NOFILE.$$$" (no such file)
;              BX=1234h CX=5678h SI=DEF0h DI=1357h BP=2468h, DS = ES = its own segment,
;              with the direction flag set and the carry flag clear
;
; and keeps what came back (AX BX CX DX SI DI BP ES DS and FLAGS, in this order) at offset 0110h
; of its segment, with the number of calls made at 0108h. Esc ends it.
bits 16
cpu 8086
org 0x100

key_escape equ 0x1B

start:
    jmp near main
    times 0x108 - 0x100 - ($ - $$) db 0
calls: dw 0
    times 0x110 - 0x100 - ($ - $$) db 0
results: times 10 dw 0

main:
    xor ah, ah
    int 0x16
    cmp al, key_escape
    je finish
    call refused_open
    inc word [calls]
    jmp short main

finish:
    mov ax, 0x4C00
    int 0x21

refused_open:
    push bp
    mov ax, 0x3D02
    mov bx, 0x1234
    mov cx, 0x5678
    mov dx, missing_name
    mov si, 0xDEF0
    mov di, 0x1357
    mov bp, 0x2468
    clc
    std
    int 0x21
    pushf
    cld
    mov [cs:results + 0], ax
    mov [cs:results + 2], bx
    mov [cs:results + 4], cx
    mov [cs:results + 6], dx
    mov [cs:results + 8], si
    mov [cs:results + 10], di
    mov [cs:results + 12], bp
    mov [cs:results + 14], es
    mov [cs:results + 16], ds
    pop word [cs:results + 18]
    pop bp
    ret

missing_name: db "NOFILE.$$$", 0
