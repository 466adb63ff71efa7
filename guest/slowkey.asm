; SLOWKEY.COM: a test fixture, a resident program whose keyboard handler takes its time: with
; interrupts enabled and the keyboard's line still in service at the interrupt controller, it waits
; for the next timer tick before it passes the key on. While it waits, the word at offset 0104h of
; its segment is 1. It hooks int 09h after whatever is there and stays resident at once.
bits 16
cpu 8086
org 0x100

tick_count equ 0x046C                 ; BIOS ticks since midnight, read as 0000:046C

start:
    jmp short install
    times 0x104 - 0x100 - ($ - $$) db 0
waiting:  dw 0
previous: dd 0

slow_key:
    push ax
    push ds
    xor ax, ax
    mov ds, ax
    mov word [cs:waiting], 1
    mov ax, [tick_count]
    sti
.wait:
    hlt
    cmp ax, [tick_count]
    je .wait
    cli
    mov word [cs:waiting], 0
    pop ds
    pop ax
    jmp far [cs:previous]

install:
    mov ax, 0x3509
    int 0x21
    mov [previous], bx
    mov [previous + 2], es
    mov dx, slow_key
    mov ax, 0x2509
    int 0x21
    mov dx, (install - start + 0x100 + 15) / 16
    mov ax, 0x3100
    int 0x21
