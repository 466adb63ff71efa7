; HOOKKBD.COM: a test fixture, a resident program that hooks the keyboard interrupt after
; whatever is there and chains to it, as resident programs do. It stays resident at once.
bits 16
cpu 8086
org 0x100

start:
    jmp near install

previous: dd 0

keyboard_hook:
    jmp far [cs:previous]

install:
    mov ax, 0x3509
    int 0x21
    mov [previous], bx
    mov [previous + 2], es
    mov dx, keyboard_hook
    mov ax, 0x2509
    int 0x21
    mov dx, (install - start + 0x100 + 15) / 16
    mov ax, 0x3100
    int 0x21
